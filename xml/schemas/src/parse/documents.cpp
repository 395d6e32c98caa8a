// Schema documents are read with the construction's dictionary so that every name the parsers keep
// is interned once, and cleaned before use so the parsers see only elements and meaningful text.
#include "parse/documents.h"

#include "model/parser_context.h"
#include "model/schema_internal.h"
#include "quorle/memory.h"
#include "quorle/parser.h"
#include "quorle/strings.h"
#include "quorle/uri.h"
#include "types/datatypes_internal.h"

namespace quorle::schemas {

namespace {

// 1 for xml:space="preserve", 0 for "default", -1 for no such attribute or another value.
int spaceMode(const xmlNode *element) {
  // Matching on the namespace as well as the name skips a plain space attribute that has no
  // namespace.
  for (const xmlAttr *attr = element->attributes; attr != nullptr; attr = attr->next) {
    if (attr->ns == nullptr || !xmlStrEqual(attr->ns->href, XML_XML_NAMESPACE) ||
        !xmlStrEqual(attr->name, BAD_CAST "space"))
      continue;
    const xmlNode *value = attr->children;
    // The value must be exactly one text node, so an empty value, or one split by an entity
    // reference, counts as no valid xml:space and the enclosing scope stays in force.
    if (value == nullptr || value->next != nullptr || value->type != XML_TEXT_NODE) return -1;
    if (xmlStrEqual(value->content, BAD_CAST "preserve")) return 1;
    if (xmlStrEqual(value->content, BAD_CAST "default")) return 0;
    return -1;
  }
  return -1;
}

// Null and empty content count as blank, as do the four characters XML treats as white space.
bool isSchemaBlank(const xmlChar *s) {
  if (s == nullptr) return true;
  for (; *s != 0; s++)
    if (*s != ' ' && *s != '\t' && *s != '\n' && *s != '\r') return false;
  return true;
}

// Only the first child is examined. When it is an entity node, the cleanup walk leaves that whole
// child list alone.
bool keepsEntities(const xmlNode *first) {
  return first != nullptr &&
         (first->type == XML_ENTITY_REF_NODE || first->type == XML_ENTITY_NODE || first->type == XML_ENTITY_DECL);
}

// A document handed in by the caller stays the caller's on every failure path; one parsed here has
// no other owner yet.
void freeUnlessCallers(xmlDocPtr doc, xmlDocPtr callerDoc) {
  if (doc != callerDoc) xmlFreeDoc(doc);
}

const xmlChar *shown(const xmlChar *location) { return location != nullptr ? location : kInMemoryBuffer; }

}  // namespace

// A null location or node gives the location back as it came, not interned here. Otherwise the
// result belongs to the dictionary and must not be freed; null means that building or interning
// the URI failed.
const xmlChar *buildAbsoluteURI(xmlDictPtr dict, const xmlChar *location, xmlNodePtr node) {
  if (location == nullptr || node == nullptr) return location;
  // The node's base already falls back to its document's URL.
  xmlChar *base = xmlNodeGetBase(node->doc, node);
  xmlChar *uri = xmlBuildURI(location, base);
  xmlFree(base);
  if (uri == nullptr) return nullptr;
  const xmlChar *interned = xmlDictLookup(dict, uri, -1);
  xmlFree(uri);
  return interned;
}

// Returns 0 for a valid value and 1 for anything else, null included. "unqualified" leaves the
// flag as it was and does not clear it.
int pValAttrFormDefault(const xmlChar *value, int *flags, int flag) {
  if (xmlStrEqual(value, BAD_CAST "qualified")) {
    *flags |= flag;
    return 0;
  }
  return xmlStrEqual(value, BAD_CAST "unqualified") ? 0 : 1;
}

// Visits the tree in document order, removing comments, processing instructions and other nodes
// that are not elements, text or CDATA, plus blank text where space is not preserved. On -1 the
// tree is left partly cleaned.
int cleanupSchemaDocument(xmlNodePtr root) {
  if (root == nullptr) return 0;
  // The elements below the root that carry a valid xml:space, innermost last: the walk keeps no
  // machine stack, so its depth is bounded by memory alone.
  xmlSchemaItemList *scopes = itemListCreate();
  if (scopes == nullptr) return -1;
  int result = 0;
  int preserve = spaceMode(root) == 1 ? 1 : 0;
  const int rootPreserve = preserve;
  xmlNodePtr cur = keepsEntities(root->children) ? nullptr : root->children;
  while (cur != nullptr) {
    xmlNodePtr doomed = nullptr;
    bool descend = false;
    if (cur->type == XML_ELEMENT_NODE) {
      descend = cur->children != nullptr && !keepsEntities(cur->children);
      int mode = spaceMode(cur);
      // A scope is dropped only when the walk climbs out of the element's children, so an element
      // that is not descended into must not be pushed: its entry would never be popped.
      if (descend && mode >= 0) {
        if (itemListAdd(scopes, cur) != 0) {
          result = -1;
          break;
        }
        preserve = mode;
      }
    } else if (cur->type == XML_TEXT_NODE) {
      if (!preserve && isSchemaBlank(cur->content)) doomed = cur;
    } else if (cur->type != XML_CDATA_SECTION_NODE) {
      doomed = cur;
    }
    // The successor is worked out before the current node is freed, because its next and parent
    // links go with it.
    xmlNodePtr next = descend ? cur->children : nullptr;
    // Climbs until some ancestor has a next sibling. With root > a (preserve) > b > text, each the
    // last child but a, the climb goes from text to b, then drops a's scope and continues at a's
    // sibling with the root's mode.
    for (xmlNodePtr at = cur; next == nullptr && at != root; at = at->parent) {
      if (at->next != nullptr) {
        next = at->next;
        break;
      }
      // Reaching the last child of the root leaves next null, which ends the outer loop.
      if (at->parent == root) break;
      // Leaving the parent: drop its xml:space scope and fall back to the enclosing one.
      if (scopes->nbItems > 0 && scopes->items[scopes->nbItems - 1] == at->parent) {
        itemListRemove(scopes, scopes->nbItems - 1);
        // Only elements with a valid mode are on the list, so this yields 0 or 1, never -1.
        preserve = scopes->nbItems > 0 ? spaceMode(static_cast<xmlNode *>(scopes->items[scopes->nbItems - 1]))
                                       : rootPreserve;
      }
    }
    if (doomed != nullptr) {
      xmlUnlinkNode(doomed);
      xmlFreeNode(doomed);
    }
    cur = next;
  }
  itemListFree(scopes);
  return result;
}

// On success *out takes the document. A resource that could not be opened also returns 0, but with
// *out still empty, so callers must check the document too. Other failures return -1 or the
// reporter's error code. A caller's document is cleaned in place.
int readSchemaDocument(xmlSchemaParserCtxtPtr ctxt, const xmlChar *location, const char *buffer, int size,
                       xmlDocPtr callerDoc, xmlNodePtr invokingNode, SchemaDocument *out) {
  Reporter *r = &ctxt->reporter;
  *out = SchemaDocument{};
  xmlDocPtr doc = callerDoc;
  if (doc != nullptr) {
    location = doc->url != nullptr ? xmlDictLookup(ctxt->dict, doc->url, -1) : kInMemoryBuffer;
  } else if (location == nullptr && buffer == nullptr) {
    raise(r, XML_ERR_ERROR, XML_SCHEMAP_NOTHING_TO_PARSE, nullptr,
          "No information for parsing was provided with the given schema parser context.\n", nullptr);
    return -1;
  } else {
    xmlParserCtxtPtr parser = xmlNewParserCtxt();
    if (parser == nullptr) {
      memoryError(r, "xmlSchemaGetDoc, allocating a parser context", nullptr);
      return -1;
    }
    // The parser's own dictionary is swapped for the construction's. The added reference balances
    // the one that xmlFreeParserCtxt releases, so the shared dictionary outlives the parser.
    if (parser->dict != nullptr) xmlDictFree(parser->dict);
    parser->dict = ctxt->dict;
    parser->dictNames = 1;
    xmlDictReference(ctxt->dict);
    // Clears any earlier error, so that the last error examined after a failed read comes from
    // this parse.
    xmlResetLastError();
    // The loader sees the options (a hint never reaches the network).
    if (ctxt->readOptions != 0) xmlCtxtUseOptions(parser, ctxt->readOptions);
    // A location takes precedence over a buffer when both are given.
    if (location != nullptr) {
      doc = xmlCtxtReadFile(parser, reinterpret_cast<const char *>(location), nullptr,
                            XML_PARSE_SUBST_ENTITIES | ctxt->readOptions);
    } else {
      doc = xmlCtxtReadMemory(parser, buffer, size, nullptr, nullptr, XML_PARSE_SUBST_ENTITIES);
      if (doc != nullptr) {
        // The document frees its URL along with itself, so it needs its own copy and not the
        // shared constant.
        doc->url = xmlStrdup(kInMemoryBuffer);
        location = kInMemoryBuffer;
        if (doc->url == nullptr) {
          memoryError(r, "copying the document's URL", nullptr);
          xmlFreeDoc(doc);
          xmlFreeParserCtxt(parser);
          return -1;
        }
      }
    }
    xmlFreeParserCtxt(parser);
    if (doc == nullptr) {
      const xmlError *last = xmlGetLastError();
      // A resource that could not be opened is not found; the caller decides what that means.
      if (last != nullptr && last->domain == XML_FROM_IO) return 0;
      customError(r, XML_SCHEMAP_FAILED_PARSE_RESOURCE, invokingNode, "Failed to parse the XML resource '%s'",
                  shown(location));
      return r->err;
    }
  }
  xmlNodePtr root = xmlDocGetRootElement(doc);
  if (root == nullptr) {
    customError(r, XML_SCHEMAP_NOROOT, invokingNode, "The document '%s' has no document element", shown(location));
    freeUnlessCallers(doc, callerDoc);
    return r->err;
  }
  if (cleanupSchemaDocument(root) != 0) {
    memoryError(r, "cleaning a schema document", nullptr);
    freeUnlessCallers(doc, callerDoc);
    return -1;
  }
  if (!xmlStrEqual(root->name, BAD_CAST "schema") || root->ns == nullptr ||
      !xmlStrEqual(root->ns->href, kXsdNamespace)) {
    customError(r, XML_SCHEMAP_NOT_SCHEMA, invokingNode, "The XML document '%s' is not a schema document",
                shown(location));
    freeUnlessCallers(doc, callerDoc);
    return r->err;
  }
  // Stays null when the attribute is absent. The attribute's value is a temporary copy, so the
  // interned string is what is kept.
  const xmlChar *targetNamespace = nullptr;
  if (xmlChar *value = xmlGetNoNsProp(root, BAD_CAST "targetNamespace"); value != nullptr) {
    targetNamespace = xmlDictLookup(ctxt->dict, value, -1);
    xmlFree(value);
    if (targetNamespace == nullptr) {
      memoryError(r, "interning the target namespace", nullptr);
      freeUnlessCallers(doc, callerDoc);
      return -1;
    }
  }
  *out = SchemaDocument{doc, location, targetNamespace};
  return 0;
}

}  // namespace quorle::schemas

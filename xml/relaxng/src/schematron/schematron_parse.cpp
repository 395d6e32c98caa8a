// Schematron parser contexts and the parse of a schema document into patterns, rules and tests:
// rule contexts compiled as streaming patterns, tests as XPath expressions with the schema's
// prefixes bound. Every fault is reported and counted; any fault fails the parse.
#include <cstring>

#include "quorle/globals.h"
#include "quorle/memory.h"
#include "quorle/parser.h"
#include "quorle/strings.h"
#include "quorle/xpath_internals.h"
#include "schematron/schematron_internal.h"

// Turns a Schematron schema, named by a URL, held in a memory buffer or already parsed into a
// tree, into linked lists of patterns, rules and tests. One of three constructors builds a context
// for its source; xmlSchematronParse then obtains the tree and walks title, ns and pattern
// elements in that order, compiling expressions as it meets them. The helpers share the context:
// they append to its half-built schema and raise nberrors, which decides at the end whether the
// schema is returned or freed. A returned schema takes over the namespace table and holds its own
// dictionary reference, so the table's strings outlive the context.
struct _xmlSchematronParserCtxt {
  int type;
  const xmlChar *URL;
  xmlDocPtr doc;
  // Nonzero when the tree belongs to the caller; it is copied into the schema so that neither the
  // context nor the schema frees that tree.
  int preserve;
  // Borrowed, not copied: the caller's bytes must stay valid until the parse has read them.
  const char *buffer;
  int size;
  xmlDictPtr dict;
  int nberrors;
  xmlXPathContextPtr xctxt;
  // Set only while xmlSchematronParse builds a schema; the context does not own it and does not
  // free it.
  xmlSchematronPtr schema;
  // Counts pairs, without the closing pair of nulls; maxNamespaces is the capacity, also in pairs.
  int nbNamespaces;
  int maxNamespaces;
  const xmlChar **namespaces;
  void *userData;
  xmlGenericErrorFunc error;
  xmlGenericErrorFunc warning;
  xmlStructuredErrorFunc serror;
};

namespace quorle::schematron {

namespace {

const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }
const char *C(const xmlChar *s) { return reinterpret_cast<const char *>(s); }

constexpr int kUrlContext = 1;

// Counts the fault before raising it, so the parse fails even if no handler is set. msg is a
// format taking at most one string, arg. A null ctxt is accepted: the error is then raised without
// handlers and counted nowhere.
void parseError(xmlSchematronParserCtxtPtr ctxt, xmlNodePtr node, int code, const char *msg,
                const xmlChar *arg = nullptr) {
  xmlGenericErrorFunc channel = nullptr;
  xmlStructuredErrorFunc schannel = nullptr;
  void *data = nullptr;
  if (ctxt != nullptr) {
    ctxt->nberrors++;
    channel = ctxt->error;
    data = ctxt->userData;
    schannel = ctxt->serror;
  }
  __xmlRaiseError(schannel, channel, data, ctxt, node, XML_FROM_SCHEMASP, code, XML_ERR_ERROR, nullptr, 0, C(arg),
                  nullptr, nullptr, 0, 0, msg, C(arg));
}

// Pass a null ctxt where the context itself is being abandoned; otherwise the count makes the
// running parse fail.
void memoryError(xmlSchematronParserCtxtPtr ctxt, const char *extra) {
  if (ctxt != nullptr) ctxt->nberrors++;
  __xmlSimpleError(XML_FROM_SCHEMASP, XML_ERR_NO_MEMORY, nullptr, nullptr, extra);
}

// The xpath callback lets each constructor choose how its XPath context is made. Returns null on
// failure, with whatever was already allocated released.
xmlSchematronParserCtxtPtr newContext(xmlXPathContextPtr (*xpath)(xmlDocPtr), xmlDocPtr doc) {
  auto *ctxt = static_cast<xmlSchematronParserCtxtPtr>(xmlMalloc(sizeof(xmlSchematronParserCtxt)));
  if (ctxt == nullptr) {
    memoryError(nullptr, "allocating schema parser context");
    return nullptr;
  }
  // Zeroing makes the later cleanup work on a half-built context, since the free function tests or
  // tolerates null members.
  memset(ctxt, 0, sizeof(*ctxt));
  ctxt->dict = xmlDictCreate();
  if (ctxt->dict == nullptr) {
    memoryError(nullptr, "allocating schema parser context");
    xmlFree(ctxt);
    return nullptr;
  }
  ctxt->xctxt = xpath(doc);
  if (ctxt->xctxt == nullptr) {
    memoryError(nullptr, "allocating schema parser XPath context");
    xmlSchematronFreeParserCtxt(ctxt);
    return nullptr;
  }
  return ctxt;
}

// The (URI, prefix) table grows by doubling; it always ends with a pair of none.
bool addNamespace(xmlSchematronParserCtxtPtr ctxt, const xmlChar *prefix, const xmlChar *ns) {
  // Room is kept for the new pair and the closing one. With the first capacity of 10, eight pairs
  // are added without growth; the ninth call sees 8 + 2 >= 10 and doubles the table to 20.
  if (ctxt->namespaces == nullptr || ctxt->nbNamespaces + 2 >= ctxt->maxNamespaces) {
    int capacity = ctxt->maxNamespaces == 0 ? 10 : ctxt->maxNamespaces * 2;
    auto *grown = static_cast<const xmlChar **>(
        xmlRealloc(const_cast<xmlChar **>(ctxt->namespaces), static_cast<size_t>(capacity) * 2 * sizeof(xmlChar *)));
    // The old table is still valid and still owned by the context here, so it is not freed.
    if (grown == nullptr) {
      memoryError(ctxt, "allocating parser namespaces");
      return false;
    }
    ctxt->namespaces = grown;
    ctxt->maxNamespaces = capacity;
  }
  // Interned copies are stored because parseNs frees its attribute strings right after this call.
  // The table therefore owns its array but not the strings in it.
  const xmlChar *uri = xmlDictLookup(ctxt->dict, ns, -1);
  const xmlChar *pre = xmlDictLookup(ctxt->dict, prefix, -1);
  if (uri == nullptr || pre == nullptr) {
    memoryError(ctxt, "allocating parser namespaces");
    return false;
  }
  ctxt->namespaces[2 * ctxt->nbNamespaces] = uri;
  ctxt->namespaces[2 * ctxt->nbNamespaces + 1] = pre;
  ctxt->nbNamespaces++;
  // The closing pair is rewritten after each addition because xmlPatterncompile gets the table
  // without a count.
  ctxt->namespaces[2 * ctxt->nbNamespaces] = nullptr;
  ctxt->namespaces[2 * ctxt->nbNamespaces + 1] = nullptr;
  return true;
}

// The next Schematron element at or after `node`.
xmlNodePtr schematronFrom(xmlNodePtr node) {
  while (node != nullptr && !isSchematron(node, nullptr)) node = node->next;
  // Text, comments and elements of foreign namespaces are passed over silently, so they cause no
  // "Expecting" error.
  return node;
}

// The node must not be null, as its next link is read at once.
xmlNodePtr nextSchematron(xmlNodePtr node) { return schematronFrom(node->next); }

// The attribute's value, or none when absent; the caller frees it.
xmlChar *plainAttribute(xmlNodePtr node, const char *name) { return xmlGetNoNsProp(node, X(name)); }

// Compiles one assert or report and appends it to the rule. On any failure the error is counted,
// the strings and expression made so far are freed and the rule is left unchanged. The caller has
// already checked the element name, so whatever is not an assert is a report.
void addTest(xmlSchematronParserCtxtPtr ctxt, xmlSchematronRule *rule, xmlNodePtr node) {
  int kind = isSchematron(node, "assert") ? kAssert : kReport;
  xmlChar *test = plainAttribute(node, "test");
  if (test == nullptr) {
    parseError(ctxt, node, XML_SCHEMAP_NOROOT, "assert has no test attribute\n");
    return;
  }
  if (test[0] == 0) {
    parseError(ctxt, node, XML_SCHEMAP_NOROOT, "assert has an empty test attribute\n");
    xmlFree(test);
    return;
  }
  // Uses the prefixes that parseNs registered on this context, which is why ns elements are
  // handled before patterns.
  xmlXPathCompExprPtr comp = xmlXPathCtxtCompile(ctxt->xctxt, test);
  if (comp == nullptr) {
    parseError(ctxt, node, XML_SCHEMAP_NOROOT, "Failed to compile test expression %s\n", test);
    xmlFree(test);
    return;
  }
  // A schema binds no variables: a reference to one would fail at every node tested.
  for (int i = 0; i < comp->stepCount; i++) {
    if (comp->steps[i].op != XPATH_OP_VARIABLE) continue;
    parseError(ctxt, node, XML_SCHEMAP_NOROOT, "Undefined variable in test expression %s\n", test);
    xmlXPathFreeCompExpr(comp);
    xmlFree(test);
    return;
  }
  auto *record = static_cast<xmlSchematronTest *>(xmlMalloc(sizeof(xmlSchematronTest)));
  if (record == nullptr) {
    memoryError(ctxt, "allocating schema test");
    xmlXPathFreeCompExpr(comp);
    xmlFree(test);
    return;
  }
  memset(record, 0, sizeof(*record));
  record->type = kind;
  record->node = node;
  // The record now owns both the expression text and its compiled form; xmlSchematronFree releases
  // them.
  record->test = test;
  record->comp = comp;
  // The text content of the element is copied as the message, so it does not depend on the tree.
  record->report = xmlNodeGetContent(node);
  xmlSchematronTest **link = &rule->tests;
  while (*link != nullptr) link = &(*link)->next;
  *link = record;
}

// Builds one rule and its tests. A missing or empty context abandons the rule before its children
// are looked at, so faults in those tests are not reported in that run.
void parseRule(xmlSchematronParserCtxtPtr ctxt, xmlSchematronPattern *pattern, xmlNodePtr node) {
  xmlChar *context = plainAttribute(node, "context");
  if (context == nullptr) {
    parseError(ctxt, node, XML_SCHEMAP_NOROOT, "rule has no context attribute\n");
    return;
  }
  if (context[0] == 0) {
    parseError(ctxt, node, XML_SCHEMAP_NOROOT, "rule has an empty context attribute\n");
    xmlFree(context);
    return;
  }
  // Contexts find their prefixes in the (URI, prefix) table, not in the XPath context; the table
  // is still null when the schema declared no namespaces.
  xmlPatternPtr compiled = xmlPatterncompile(context, ctxt->dict, XML_PATTERN_XPATH, ctxt->namespaces);
  // A failed context does not stop here: the rule is still linked and its tests still compiled, so
  // their faults show up in the same run. The counted error fails the parse at the end.
  if (compiled == nullptr)
    parseError(ctxt, node, XML_SCHEMAP_NOROOT, "Failed to compile context expression %s\n", context);
  auto *rule = static_cast<xmlSchematronRule *>(xmlMalloc(sizeof(xmlSchematronRule)));
  if (rule == nullptr) {
    memoryError(ctxt, "allocating schema rule");
    xmlFreePattern(compiled);
    xmlFree(context);
    return;
  }
  memset(rule, 0, sizeof(*rule));
  rule->node = node;
  rule->context = context;
  rule->pattern = compiled;
  // The rule joins two lists: the schema's through next and its pattern's through patnext. Both
  // are extended at the tail, which keeps document order. Freeing goes through the schema's list
  // alone, so a rule missing from it would leak.
  xmlSchematronRule **link = &ctxt->schema->rules;
  while (*link != nullptr) link = &(*link)->next;
  *link = rule;
  link = &pattern->rules;
  while (*link != nullptr) link = &(*link)->patnext;
  *link = rule;
  int tests = 0;
  for (xmlNodePtr cur = schematronFrom(node->children); cur != nullptr; cur = nextSchematron(cur)) {
    if (isSchematron(cur, "assert") || isSchematron(cur, "report")) {
      // Counted before addTest, so an assert that fails to compile does not also bring the "no
      // assert nor report" error.
      tests++;
      addTest(ctxt, rule, cur);
    } else {
      parseError(ctxt, cur, XML_SCHEMAP_NOROOT, "Expecting an assert or a report element instead of %s\n", cur->name);
    }
  }
  if (tests == 0) parseError(ctxt, node, XML_SCHEMAP_NOROOT, "rule has no assert nor report element\n");
}

// A pattern without id or name still runs its rules; it only has no heading.
void parsePattern(xmlSchematronParserCtxtPtr ctxt, xmlNodePtr node) {
  xmlChar *name = plainAttribute(node, "id");
  // An id wins over a name; the name attribute is read only when id is absent. An id that is
  // present but empty still wins.
  if (name == nullptr) name = plainAttribute(node, "name");
  auto *pattern = static_cast<xmlSchematronPattern *>(xmlMalloc(sizeof(xmlSchematronPattern)));
  if (pattern == nullptr) {
    memoryError(ctxt, "allocating schema pattern");
    xmlFree(name);
    return;
  }
  memset(pattern, 0, sizeof(*pattern));
  pattern->name = name;
  xmlSchematronPattern **link = &ctxt->schema->patterns;
  while (*link != nullptr) link = &(*link)->next;
  *link = pattern;
  int rules = 0;
  for (xmlNodePtr cur = schematronFrom(node->children); cur != nullptr; cur = nextSchematron(cur)) {
    if (isSchematron(cur, "rule")) {
      // Counts rule elements seen, not rules built, so a broken rule is not reported a second time
      // as a missing one.
      rules++;
      parseRule(ctxt, pattern, cur);
    } else {
      parseError(ctxt, cur, XML_SCHEMAP_NOROOT, "Expecting a rule element instead of %s\n", cur->name);
    }
  }
  if (rules == 0) parseError(ctxt, node, XML_SCHEMAP_NOROOT, "Pattern has no rule element\n");
}

// Binds a prefix in two places: the XPath context for test expressions and the pair table for rule
// contexts. Both are needed, since the two compilers look prefixes up separately.
void parseNs(xmlSchematronParserCtxtPtr ctxt, xmlNodePtr node) {
  xmlChar *uri = plainAttribute(node, "uri");
  xmlChar *prefix = plainAttribute(node, "prefix");
  if (uri == nullptr || uri[0] == 0) parseError(ctxt, node, XML_SCHEMAP_NOROOT, "ns element has no uri\n");
  if (prefix == nullptr || prefix[0] == 0) parseError(ctxt, node, XML_SCHEMAP_NOROOT, "ns element has no prefix\n");
  if (uri != nullptr && prefix != nullptr) {
    xmlXPathRegisterNs(ctxt->xctxt, prefix, uri);
    if (addNamespace(ctxt, prefix, uri)) ctxt->schema->nbNs++;
  }
  xmlFree(uri);
  xmlFree(prefix);
}

// Picks the source in the order URL, buffer, tree. A null result means the error has already been
// reported.
xmlDocPtr loadDocument(xmlSchematronParserCtxtPtr ctxt) {
  xmlDocPtr doc = nullptr;
  if (ctxt->URL != nullptr) {
    doc = xmlReadFile(C(ctxt->URL), nullptr, XML_PARSE_SUBST_ENTITIES);
    if (doc == nullptr)
      parseError(ctxt, nullptr, XML_SCHEMAP_FAILED_LOAD, "xmlSchematronParse: could not load '%s'.\n", ctxt->URL);
  } else if (ctxt->buffer != nullptr) {
    doc = xmlReadMemory(ctxt->buffer, ctxt->size, nullptr, nullptr, XML_PARSE_SUBST_ENTITIES);
    if (doc == nullptr) {
      parseError(ctxt, nullptr, XML_SCHEMAP_FAILED_PARSE, "xmlSchematronParse: could not parse.\n");
      return nullptr;
    }
    // The document owns its url string, so the old one is freed before a fresh copy replaces it.
    xmlFree(const_cast<xmlChar *>(doc->url));
    doc->url = xmlStrdup(X("in_memory_buffer"));
    ctxt->URL = xmlDictLookup(ctxt->dict, X("in_memory_buffer"), -1);
  } else if (ctxt->doc != nullptr) {
    doc = ctxt->doc;
    // The tree came from the caller, so the parse must not free it on any path.
    ctxt->preserve = 1;
  } else {
    parseError(ctxt, nullptr, XML_SCHEMAP_NOTHING_TO_PARSE, "xmlSchematronParse: could not parse.\n");
  }
  return doc;
}

}  // namespace

// Safe to call with null or with a node that is not an element: both give false, as does an
// element in no namespace. Both namespace URIs are accepted, element by element.
bool isSchematron(const xmlNode *node, const char *name) {
  if (node == nullptr || node->type != XML_ELEMENT_NODE || node->ns == nullptr) return false;
  if (!xmlStrEqual(node->ns->href, X(kIsoNs)) && !xmlStrEqual(node->ns->href, X(kOldNs))) return false;
  return name == nullptr || xmlStrEqual(node->name, X(name));
}

}  // namespace quorle::schematron

using namespace quorle::schematron;

namespace {
// The document parameter exists to match the function pointer newContext takes; a URL context has
// no tree yet when it is created.
xmlXPathContextPtr checkedXPath(xmlDocPtr) {
  xmlXPathContextPtr x = xmlXPathNewContext(nullptr);
  if (x != nullptr) x->flags = XML_XPATH_CHECKNS;
  return x;
}
xmlXPathContextPtr plainXPath(xmlDocPtr doc) { return xmlXPathNewContext(doc); }
}  // namespace

extern "C" {

xmlSchematronParserCtxtPtr xmlSchematronNewParserCtxt(const char *URL) {
  if (URL == nullptr) return nullptr;
  xmlSchematronParserCtxtPtr ctxt = newContext(checkedXPath, nullptr);
  if (ctxt == nullptr) return nullptr;
  ctxt->type = kUrlContext;
  ctxt->URL = xmlDictLookup(ctxt->dict, X(URL), -1);
  if (ctxt->URL == nullptr) {
    memoryError(nullptr, "allocating schema parser context");
    xmlSchematronFreeParserCtxt(ctxt);
    return nullptr;
  }
  return ctxt;
}

// A null buffer or a size of zero or less gives null without an error message.
xmlSchematronParserCtxtPtr xmlSchematronNewMemParserCtxt(const char *buffer, int size) {
  if (buffer == nullptr || size <= 0) return nullptr;
  xmlSchematronParserCtxtPtr ctxt = newContext(plainXPath, nullptr);
  if (ctxt == nullptr) return nullptr;
  ctxt->buffer = buffer;
  ctxt->size = size;
  return ctxt;
}

xmlSchematronParserCtxtPtr xmlSchematronNewDocParserCtxt(xmlDocPtr doc) {
  if (doc == nullptr) return nullptr;
  xmlSchematronParserCtxtPtr ctxt = newContext(plainXPath, doc);
  if (ctxt == nullptr) return nullptr;
  ctxt->doc = doc;
  // Set at once, so that freeing the context without ever parsing leaves the caller's tree alone.
  ctxt->preserve = 1;
  return ctxt;
}

// Accepts null and partly built contexts. The namespace table is null here if a successful parse
// has handed it to a schema. The dictionary is reference counted, so a schema still holding it
// keeps its strings.
void xmlSchematronFreeParserCtxt(xmlSchematronParserCtxtPtr ctxt) {
  if (ctxt == nullptr) return;
  if (ctxt->doc != nullptr && !ctxt->preserve) xmlFreeDoc(ctxt->doc);
  if (ctxt->xctxt != nullptr) xmlXPathFreeContext(ctxt->xctxt);
  xmlFree(const_cast<xmlChar **>(ctxt->namespaces));
  xmlDictFree(ctxt->dict);
  xmlFree(ctxt);
}

xmlSchematronPtr xmlSchematronParse(xmlSchematronParserCtxtPtr ctxt) {
  if (ctxt == nullptr) return nullptr;
  // Faults are counted per parse, so those of an earlier run do not fail this one.
  ctxt->nberrors = 0;
  xmlDocPtr doc = loadDocument(ctxt);
  if (doc == nullptr) return nullptr;
  // Read after loadDocument, which can set the flag.
  bool preserve = ctxt->preserve != 0;
  // For the exits before the schema takes the document; after that, xmlSchematronFree does this
  // work.
  auto dropDocument = [&]() {
    if (!preserve) xmlFreeDoc(doc);
  };
  xmlNodePtr root = xmlDocGetRootElement(doc);
  if (root == nullptr) {
    parseError(ctxt, reinterpret_cast<xmlNodePtr>(doc), XML_SCHEMAP_NOROOT, "The schema has no document element.\n");
    dropDocument();
    return nullptr;
  }
  if (!isSchematron(root, "schema")) {
    parseError(ctxt, root, XML_SCHEMAP_NOROOT, "The XML document '%s' is not a XML schematron document", ctxt->URL);
    dropDocument();
    return nullptr;
  }
  auto *schema = static_cast<xmlSchematronPtr>(xmlMalloc(sizeof(xmlSchematron)));
  if (schema == nullptr) {
    memoryError(ctxt, "allocating schema");
    dropDocument();
    return nullptr;
  }
  memset(schema, 0, sizeof(*schema));
  schema->dict = ctxt->dict;
  // The schema's own reference, dropped by xmlSchematronFree; the context drops its reference
  // separately, in either order.
  xmlDictReference(schema->dict);
  ctxt->schema = schema;

  // The order is fixed: an optional title first, then ns elements, then patterns. A title or ns
  // found later falls into the last loop and is reported as an unexpected element.
  xmlNodePtr cur = schematronFrom(root->children);
  if (cur != nullptr && isSchematron(cur, "title")) {
    xmlChar *title = xmlNodeGetContent(cur);
    if (title != nullptr) schema->title = xmlDictLookup(schema->dict, title, -1);
    xmlFree(title);
    cur = nextSchematron(cur);
  }
  for (; cur != nullptr && isSchematron(cur, "ns"); cur = nextSchematron(cur)) parseNs(ctxt, cur);
  for (; cur != nullptr; cur = nextSchematron(cur)) {
    if (isSchematron(cur, "pattern")) {
      // Raised before the pattern is parsed, so a schema whose patterns are all faulty is not also
      // reported as having none.
      schema->nbPattern++;
      parsePattern(ctxt, cur);
    } else {
      parseError(ctxt, cur, XML_SCHEMAP_NOROOT, "Expecting a pattern element instead of %s", cur->name);
    }
  }
  // The schema holds its document from here, and frees it unless the caller gave it.
  schema->doc = doc;
  schema->preserve = preserve ? 1 : 0;
  if (schema->nbPattern == 0)
    parseError(ctxt, root, XML_SCHEMAP_NOROOT, "The schematron document '%s' has no pattern", ctxt->URL);
  // Cleared before the schema is freed or returned, so the context keeps no pointer to it.
  ctxt->schema = nullptr;
  if (ctxt->nberrors != 0) {
    // Also frees the document unless it is the caller's, since the schema already holds it;
    // calling dropDocument here would free it twice.
    xmlSchematronFree(schema);
    return nullptr;
  }
  // The table moves to the schema. The context's pointer and counts are cleared so that freeing
  // the context does not free the table again, and a later addNamespace starts a new one.
  schema->namespaces = ctxt->namespaces;
  schema->nbNamespaces = ctxt->nbNamespaces;
  ctxt->namespaces = nullptr;
  ctxt->nbNamespaces = 0;
  ctxt->maxNamespaces = 0;
  return schema;
}

// Takes null as well as the incomplete schema of a failed parse, whose rules may have no compiled
// pattern or no tests. Test and rule records point into the tree but are not read through those
// pointers here, so the tree can go first.
void xmlSchematronFree(xmlSchematronPtr schema) {
  if (schema == nullptr) return;
  if (schema->doc != nullptr && !schema->preserve) xmlFreeDoc(schema->doc);
  xmlFree(const_cast<xmlChar **>(schema->namespaces));
  for (xmlSchematronRule *rule = schema->rules; rule != nullptr;) {
    xmlSchematronRule *next = rule->next;
    for (xmlSchematronTest *test = rule->tests; test != nullptr;) {
      xmlSchematronTest *following = test->next;
      xmlFree(test->test);
      xmlXPathFreeCompExpr(test->comp);
      xmlFree(test->report);
      xmlFree(test);
      test = following;
    }
    xmlFree(rule->context);
    xmlFreePattern(rule->pattern);
    xmlFree(rule->report);
    xmlFree(rule);
    rule = next;
  }
  // Pattern records are freed without walking their rules, which the loop above has already
  // released through the schema's list.
  for (xmlSchematronPattern *pattern = schema->patterns; pattern != nullptr;) {
    xmlSchematronPattern *next = pattern->next;
    xmlFree(pattern->name);
    xmlFree(pattern);
    pattern = next;
  }
  xmlDictFree(schema->dict);
  xmlFree(schema);
}

}  // extern "C"

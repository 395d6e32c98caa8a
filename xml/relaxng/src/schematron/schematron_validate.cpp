// Schematron validation: every node in document order meets every rule whose context matches it,
// and each failed assert or fired report is counted and shown as the options say: a text line on
// the standard error stream, or a structured error.
#include <cstdio>
#include <cstring>

#include "quorle/globals.h"
#include "quorle/memory.h"
#include "quorle/strings.h"
#include "quorle/xpath_internals.h"
#include "schematron/schematron_internal.h"
#include "tree_internal.h"

// Walks the instance tree and evaluates the schema's XPath tests on the nodes it reaches, keeping
// everything it needs in one context. xmlSchematronValidateDoc picks the walks, walk matches rules
// to nodes, runTest evaluates and counts, and reportSuccess decides whether and where a line
// appears. Counting happens before the output flags are looked at, so the returned number doesn't
// depend on them. The XPath context is shared by the tests and the paths of name elements, so its
// document and node are set anew before an evaluation. The positions pointer is set just for the
// length of one validation.
struct _xmlSchematronValidCtxt {
  int type;
  int flags;
  int nberrors;
  xmlSchematronPtr schema;
  xmlXPathContextPtr xctxt;
  void *userData;
  xmlGenericErrorFunc error;
  xmlGenericErrorFunc warning;
  xmlStructuredErrorFunc serror;
  // The positions of the paths reported, during a validation.
  quorle::NodePathPositions *positions;
};

namespace quorle::schematron {

namespace {

const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }
const char *C(const xmlChar *s) { return reinterpret_cast<const char *>(s); }

constexpr int kValidContext = 2;
// Lines are formatted into a buffer of this size, so at most one byte less is kept.
constexpr size_t kLineBuffer = 1000;

// Prints a notice and returns, so the caller has to choose what happens next.
void unimplemented(int line) {
  xmlGenericError(xmlGenericErrorContext, "Unimplemented block at %s:%d\n", "schematron", line);
}

bool isBlank(xmlChar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Appends `s` and folds a trailing run of white space into one space; none stays none on failure.
xmlChar *appendPiece(xmlChar *text, const xmlChar *s) {
  // A missing piece, such as a name that could not be built, leaves the text as it was.
  if (s == nullptr) return text;
  xmlChar *out = xmlStrcat(text, s);
  if (out == nullptr) {
    xmlFree(text);
    return nullptr;
  }
  // The run is measured on the joined text, so white space that spans two pieces also becomes one
  // space. With "ab \n" len is 4 and end is 2: a space goes to index 2 and the terminator to index
  // 3, which never passes the old terminator. White space before other characters is kept.
  size_t len = strlen(C(out));
  size_t end = len;
  while (end > 0 && isBlank(out[end - 1])) end--;
  if (end < len) {
    out[end] = ' ';
    out[end + 1] = 0;
  }
  return out;
}

// The name a `name` element asks for: of the node its path selects from `node`, else of `node`;
// prefixed when the node's namespace has a prefix.
xmlChar *nameOf(xmlSchematronValidCtxtPtr ctxt, xmlNodePtr nameElement, xmlNodePtr node) {
  xmlNodePtr target = node;
  xmlChar *path = xmlGetNoNsProp(nameElement, X("path"));
  if (path != nullptr) {
    // The path is relative to the node under test, not to the name element in the schema.
    ctxt->xctxt->doc = node->doc;
    ctxt->xctxt->node = node;
    xmlXPathObjectPtr found = xmlXPathEval(path, ctxt->xctxt);
    // A path that fails, selects nothing or yields something other than a node set leaves the
    // tested node as the target.
    if (found != nullptr && found->type == XPATH_NODESET && found->nodeSet != nullptr && found->nodeSet->nodeCount > 0)
      target = found->nodeSet->nodes[0];
    xmlXPathFreeObject(found);
    xmlFree(path);
  }
  if (target->ns != nullptr && target->ns->prefix != nullptr) {
    xmlChar *out = xmlStrdup(target->ns->prefix);
    out = xmlStrcat(out, X(":"));
    return xmlStrcat(out, target->name);
  }
  return xmlStrdup(target->name);
}

// Builds the message from the direct children of the assert or report element; other child
// elements are skipped with their content. The result is null when nothing was appended, and the
// caller frees it.
xmlChar *messageText(xmlSchematronValidCtxtPtr ctxt, xmlNodePtr test, xmlNodePtr node) {
  xmlChar *text = nullptr;
  for (xmlNodePtr child = test->children; child != nullptr; child = child->next) {
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
      text = appendPiece(text, child->content);
    } else if (isSchematron(child, "name")) {
      xmlChar *name = nameOf(ctxt, child, node);
      // The name is copied into the text, so it is freed here whether or not it was built.
      text = appendPiece(text, name);
      xmlFree(name);
    }
  }
  return text;
}

void reportPattern(xmlSchematronValidCtxtPtr ctxt, const xmlSchematronPattern *pattern) {
  // Headings belong to the plain text output, so the quiet and structured modes drop them.
  if (ctxt->flags & (XML_SCHEMATRON_OUT_QUIET | XML_SCHEMATRON_OUT_ERROR)) return;
  if (ctxt->flags & XML_SCHEMATRON_OUT_XML) {
    unimplemented(__LINE__);
    return;
  }
  if (pattern->name == nullptr) return;
  char line[kLineBuffer];
  // The heading adds 9 bytes before the name and a newline after it, so a name of up to 989 bytes
  // fits whole in the 999 that are kept.
  snprintf(line, sizeof(line), "Pattern: %s\n", C(pattern->name));
  fputs(line, stderr);
}

void reportSuccess(xmlSchematronValidCtxtPtr ctxt, const xmlSchematronTest *test, xmlNodePtr node,
                   const xmlSchematronPattern *pattern, bool success) {
  // Quiet mode silences reports; a failed assert goes on to be shown.
  if ((ctxt->flags & XML_SCHEMATRON_OUT_QUIET) && !(ctxt->flags & XML_SCHEMATRON_OUT_XML) && test->type == kReport)
    return;
  if (ctxt->flags & XML_SCHEMATRON_OUT_XML) {
    unimplemented(__LINE__);
    return;
  }
  // Leaves when there is nothing to tell: an assert that succeeded or a report that did not. An
  // assert with success false, or a report with success true, goes on.
  if ((test->type == kAssert) == success) return;
  long lineNo = xmlGetLineNo(node);
  // Both ways give a string that is freed at the end; the node's name stands in when no path could
  // be made.
  xmlChar *path = ctxt->positions != nullptr ? quorle::node_path(node, ctxt->positions) : xmlGetNodePath(node);
  const xmlChar *where = path != nullptr ? path : node->name;
  // This may evaluate XPath for name elements, so it is done after the checks above have let the
  // result through.
  xmlChar *text = messageText(ctxt, test->node, node);
  const xmlChar *shown = text != nullptr ? text
                                         : X(test->type == kAssert ? "node failed assert" : "node failed report");
  char line[kLineBuffer];
  snprintf(line, sizeof(line), "%s line %ld: %s\n", C(where), lineNo, C(shown));
  if (ctxt->flags & XML_SCHEMATRON_OUT_ERROR) {
    // The structured handler wins: the plain channel is passed on only when no structured one is
    // set.
    xmlGenericErrorFunc channel = ctxt->serror == nullptr ? ctxt->error : nullptr;
    // The pattern is null in the walk that runs all rules together, and its name is then passed as
    // null. The line goes in as an argument of "%s", so a percent sign in a message is not read as
    // a format.
    __xmlRaiseError(ctxt->serror, channel, ctxt->userData, nullptr, node, XML_FROM_SCHEMATRONV,
                    test->type == kAssert ? XML_SCHEMATRONV_ASSERT : XML_SCHEMATRONV_REPORT, XML_ERR_ERROR, nullptr,
                    static_cast<int>(lineNo), pattern != nullptr ? C(pattern->name) : nullptr, C(where), C(shown), 0, 0,
                    "%s", line);
  } else {
    fputs(line, stderr);
  }
  xmlFree(text);
  xmlFree(path);
}

// Whether an XPath result counts as a success of the test.
bool succeeded(const xmlXPathObject *result) {
  // A failed evaluation counts as no success, which makes an assert fail and keeps a report from
  // firing.
  if (result == nullptr) return false;
  switch (result->type) {
    case XPATH_XSLT_TREE:
    case XPATH_NODESET: return result->nodeSet != nullptr && result->nodeSet->nodeCount != 0;
    case XPATH_BOOLEAN: return result->boolValue != 0;
    case XPATH_NUMBER: return !xmlXPathIsNaN(result->numberValue) && result->numberValue != 0.0;
    // Any text that isn't empty succeeds, even "0" or "false".
    case XPATH_STRING: return result->stringValue != nullptr && result->stringValue[0] != 0;
    case XPATH_UNDEFINED:
    case XPATH_POINT:
    case XPATH_RANGE:
    case XPATH_LOCATIONSET:
    case XPATH_USERS: return false;
  }
  return true;
}

void runTest(xmlSchematronValidCtxtPtr ctxt, const xmlSchematronTest *test, xmlDocPtr doc, xmlNodePtr node,
             const xmlSchematronPattern *pattern) {
  // Set for each test, because building a message may have moved the shared context to another
  // state.
  ctxt->xctxt->doc = doc;
  ctxt->xctxt->node = node;
  xmlXPathObjectPtr result = xmlXPathCompiledEval(test->comp, ctxt->xctxt);
  bool success = succeeded(result);
  xmlXPathFreeObject(result);
  // The mirror of the check in reportSuccess: an assert with success false adds one, and so does a
  // report with success true.
  if ((test->type == kAssert) != success) ctxt->nberrors++;
  reportSuccess(ctxt, test, node, pattern, success);
}

bool passedOver(const xmlNode *node) { return node->type == XML_DTD_NODE || node->type == XML_ENTITY_DECL; }

// The node after `cur` in document order, without DTDs or entity declarations; none at the end.
xmlNodePtr nextNode(xmlNodePtr cur) {
  // The children of an entity reference point to the declaration in the DTD; going down there
  // would lead the walk out of the content tree.
  if (cur->children != nullptr && cur->children->type != XML_ENTITY_DECL) {
    xmlNodePtr child = cur->children;
    while (child != nullptr && child->type == XML_DTD_NODE) child = child->next;
    if (child != nullptr) return child;
  }
  // With no child to enter, takes the next sibling, or climbs until an ancestor has one. For a
  // root holding b and c the order is root, b, c. The climb also reaches comments and processing
  // instructions after the root element. Attributes are not among the children and are not
  // visited.
  for (;;) {
    xmlNodePtr next = cur->next;
    while (next != nullptr && passedOver(next)) next = next->next;
    if (next != nullptr) return next;
    cur = cur->parent;
    if (cur == nullptr || cur->type == XML_DOCUMENT_NODE) return nullptr;
  }
}

// One walk from the root, running the rules of `pattern` (every rule when none).
void walk(xmlSchematronValidCtxtPtr ctxt, xmlDocPtr doc, xmlNodePtr root, const xmlSchematronPattern *pattern) {
  for (xmlNodePtr node = root; node != nullptr; node = nextNode(node)) {
    const xmlSchematronRule *rule = pattern != nullptr ? pattern->rules : ctxt->schema->rules;
    // Rules sit in two lists: next links all rules of the schema, patnext those of one pattern.
    // The link followed has to fit the list the loop began with.
    for (; rule != nullptr; rule = pattern != nullptr ? rule->patnext : rule->next) {
      // A negative result, an error in matching, is treated like no match.
      if (rule->pattern == nullptr || xmlPatternMatch(rule->pattern, node) != 1) continue;
      for (const xmlSchematronTest *test = rule->tests; test != nullptr; test = test->next)
        runTest(ctxt, test, doc, node, pattern);
    }
  }
}

}  // namespace

}  // namespace quorle::schematron

using namespace quorle::schematron;

extern "C" {

// The schema is borrowed: it must outlive the context, and freeing the context leaves it alone. A
// null schema is accepted here but makes validation return -1.
xmlSchematronValidCtxtPtr xmlSchematronNewValidCtxt(xmlSchematronPtr schema, int options) {
  auto *ctxt = static_cast<xmlSchematronValidCtxtPtr>(xmlMalloc(sizeof(xmlSchematronValidCtxt)));
  if (ctxt == nullptr) {
    __xmlSimpleError(XML_FROM_SCHEMASV, XML_ERR_NO_MEMORY, nullptr, nullptr, "allocating validation context");
    return nullptr;
  }
  // Zeroing leaves the handlers and the positions null, which the reporting code tests for.
  memset(ctxt, 0, sizeof(*ctxt));
  ctxt->type = kValidContext;
  ctxt->schema = schema;
  ctxt->flags = options;
  ctxt->xctxt = xmlXPathNewContext(nullptr);
  if (ctxt->xctxt == nullptr) {
    __xmlSimpleError(XML_FROM_SCHEMASP, XML_ERR_NO_MEMORY, nullptr, nullptr, "allocating schema parser XPath context");
    xmlFree(ctxt);
    return nullptr;
  }
  if (schema != nullptr && schema->namespaces != nullptr) {
    // The array holds pairs, URI first: pair 1 is at indexes 2 and 3. A null in a pair ends the
    // loop.
    for (int i = 0; i < schema->nbNamespaces; i++) {
      const xmlChar *uri = schema->namespaces[2 * i];
      const xmlChar *prefix = schema->namespaces[2 * i + 1];
      if (uri == nullptr || prefix == nullptr) break;
      xmlXPathRegisterNs(ctxt->xctxt, prefix, uri);
    }
  }
  return ctxt;
}

void xmlSchematronFreeValidCtxt(xmlSchematronValidCtxtPtr ctxt) {
  if (ctxt == nullptr) return;
  xmlXPathFreeContext(ctxt->xctxt);
  xmlFree(ctxt);
}

// Replaces the plain handlers too. The handler is used only when the context's flags include
// XML_SCHEMATRON_OUT_ERROR.
void xmlSchematronSetValidStructuredErrors(xmlSchematronValidCtxtPtr ctxt, xmlStructuredErrorFunc serror, void *ctx) {
  if (ctxt == nullptr) return;
  ctxt->serror = serror;
  ctxt->error = nullptr;
  ctxt->warning = nullptr;
  ctxt->userData = ctx;
}

int xmlSchematronValidateDoc(xmlSchematronValidCtxtPtr ctxt, xmlDocPtr instance) {
  if (ctxt == nullptr || ctxt->schema == nullptr || ctxt->schema->rules == nullptr || instance == nullptr) return -1;
  // Starting from zero lets one context validate several documents in turn.
  ctxt->nberrors = 0;
  xmlNodePtr root = xmlDocGetRootElement(instance);
  if (root == nullptr) {
    unimplemented(__LINE__);
    ctxt->nberrors = 1;
    return 1;
  }
  // Each walk asks for paths in document order.
  quorle::NodePathPositions positions;
  // Points to a local object, so it must be cleared before this function returns.
  ctxt->positions = &positions;
  // With no flags, or in quiet mode, one walk runs all rules and output follows document order.
  // Otherwise the tree is walked once per pattern, which groups the output under the pattern
  // headings, and the count adds up over the walks.
  if ((ctxt->flags & XML_SCHEMATRON_OUT_QUIET) || ctxt->flags == 0) {
    walk(ctxt, instance, root, nullptr);
  } else {
    for (const xmlSchematronPattern *pattern = ctxt->schema->patterns; pattern != nullptr; pattern = pattern->next) {
      reportPattern(ctxt, pattern);
      walk(ctxt, instance, root, pattern);
    }
  }
  ctxt->positions = nullptr;
  return ctxt->nberrors;
}

}  // extern "C"

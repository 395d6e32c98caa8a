// Steps after "//" whose predicates ignore positions are collected in one walk of the document and
// left unsorted: each must give the very nodes, in the same order, that the same path written without
// "//" gives through the general per-step evaluation, over trees where matches nest, sit inside
// entity references, follow the root element or carry namespaces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorle/errors.h"
#include "quorle/globals.h"
#include "quorle/parser.h"
#include "quorle/tree.h"
#include "quorle/xinclude.h"
#include "quorle/xpath.h"
#include "quorle/xpath_internals.h"

namespace {

const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

// Matches inside matches, so that the per-holder walks meet them out of document order, and enough
// of them that predicates are answered over several runs of matches.
std::string nested_records() {
  std::string text = "<r>";
  for (int i = 0; i < 300; i++)
    text += "<a b='" + std::to_string(i) + "'><x/><a" + (i % 3 ? " b='7'" : "") + ">t</a></a><y b='1'/>";
  return text + "</r>";
}

std::vector<std::string> documents() {
  return {
      "<r><a b='1'><x/><a b='2'><a b='3'/>t<a/></a></a><a b='4' c='1'><x><a b='5'/></x></a><y b='6'/></r>",
      nested_records(),
      // An entity reference leads to its declaration, not to elements.
      "<!DOCTYPE r [<!ENTITY e '<a b=\"9\"/>'>]><r>&e;<a b='1'>&e;</a><!--c--><?p d?><a/></r>",
      // Namespaced and attribute-namespaced nodes.
      "<r xmlns:p='urn:p'><p:a b='1'/><a p:b='2'/><a b='3' p:b='4'/><p:a/></r>",
      // Included content between the inclusion's markers.
      "<r xmlns:xi='http://www.w3.org/2001/XInclude'><z><a b='1'><a b='2'/></a></z>"
      "<xi:include xpointer='xpointer(/r/z)'/><a b='3'/></r>",
      "<r/>",
  };
}

struct Case {
  const char *fast;  // rewritten, one walk
  const char *reference;  // the same path without the rewrite
};

const Case CASES[] = {
    {"//a[@b]", "/descendant-or-self::node()/a[@b]"},
    {"//a", "/descendant-or-self::node()/a"},
    {"//*[@b]", "/descendant-or-self::node()/*[@b]"},
    {"//a[@b = '3' or x]", "/descendant-or-self::node()/a[@b = '3' or x]"},
    {"//a[@b > 1][@c]", "/descendant-or-self::node()/a[@b > 1][@c]"},
    {"//a[x/a | @c]", "/descendant-or-self::node()/a[x/a | @c]"},
    {"//a[//y]", "/descendant-or-self::node()/a[/descendant-or-self::node()/y]"},
    {"//a[@b]/x", "/descendant-or-self::node()/a[@b]/x"},
    {"//a[@b] | //x", "/descendant-or-self::node()/a[@b] | /descendant-or-self::node()/x"},
    {"(//a[@b])[2]", "(/descendant-or-self::node()/a[@b])[2]"},
    {"count(//a[@b])", "count(/descendant-or-self::node()/a[@b])"},
    {"string(//a[@b]/@b)", "string(/descendant-or-self::node()/a[@b]/@b)"},
    {"//p:a[@b]", "/descendant-or-self::node()/p:a[@b]"},
    {"//a[@p:b]", "/descendant-or-self::node()/a[@p:b]"},
    // Positional predicates and function calls keep the per-holder walks.
    {"//a[1]", "/descendant-or-self::node()/a[1]"},
    {"//a[@b][last()]", "/descendant-or-self::node()/a[@b][last()]"},
    {"//a[not(@b)]", "/descendant-or-self::node()/a[not(@b)]"},
    // Errors inside the predicate.
    {"//a[@b = $nothing]", "/descendant-or-self::node()/a[@b = $nothing]"},
    {"//a[@b | 1]", "/descendant-or-self::node()/a[@b | 1]"},
};

void quiet(void *, const char *, ...) {}

// The nodes of a node-set result, or the type and value as text, or the error number.
struct Answer {
  std::vector<xmlNodePtr> nodes;
  std::string value;
  bool operator==(const Answer &) const = default;
};

Answer answer(xmlXPathObjectPtr obj, xmlXPathContextPtr ctx) {
  Answer a;
  if (obj == nullptr) {
    a.value = "error " + std::to_string(ctx->lastError.code);
    return a;
  }
  if (obj->type == XPATH_NODESET) {
    for (int i = 0; obj->nodeSet != nullptr && i < obj->nodeSet->nodeCount; i++)
      a.nodes.push_back(obj->nodeSet->nodes[i]);
  } else {
    xmlChar *text = xmlXPathCastToString(obj);
    a.value = std::to_string(obj->type) + ":" + reinterpret_cast<const char *>(text);
    xmlFree(text);
  }
  xmlXPathFreeObject(obj);
  return a;
}

Answer evaluate(xmlXPathContextPtr ctx, const char *expr, bool compiled) {
  xmlResetError(&ctx->lastError);
  ctx->node = reinterpret_cast<xmlNodePtr>(ctx->doc);
  if (!compiled) return answer(xmlXPathEval(X(expr), ctx), ctx);
  xmlXPathCompExprPtr comp = xmlXPathCtxtCompile(ctx, X(expr));
  if (comp == nullptr) return answer(nullptr, ctx);
  Answer a = answer(xmlXPathCompiledEval(comp, ctx), ctx);
  ctx->node = reinterpret_cast<xmlNodePtr>(ctx->doc);
  a.value += " bool " + std::to_string(xmlXPathCompiledEvalToBoolean(comp, ctx));
  xmlXPathFreeCompExpr(comp);
  return a;
}

TEST(XPathDescendantStep, OneWalkAgreesWithTheGeneralSteps) {
  xmlSetGenericErrorFunc(nullptr, quiet);
  xmlSetStructuredErrorFunc(nullptr, [](void *, xmlErrorPtr) {});
  for (const std::string &text : documents()) {
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "doc.xml", nullptr, 0);
    ASSERT_NE(doc, nullptr) << text;
    xmlXIncludeProcess(doc);
    for (int numbered = 0; numbered < 2; numbered++) {
      if (numbered) xmlXPathOrderDocElems(doc);
      for (int cached = 0; cached < 2; cached++) {
        xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
        ASSERT_EQ(xmlXPathRegisterNs(ctx, X("p"), X("urn:p")), 0);
        if (cached) xmlXPathContextSetCache(ctx, 1, -1, 0);
        for (const Case &c : CASES) {
          for (bool compiled : {false, true}) {
            SCOPED_TRACE(text.substr(0, 60) + " " + c.fast + (compiled ? " compiled" : "") + (cached ? " cached" : "") +
                         (numbered ? " numbered" : ""));
            EXPECT_EQ(evaluate(ctx, c.fast, compiled), evaluate(ctx, c.reference, compiled));
          }
        }
        xmlXPathFreeContext(ctx);
      }
    }
    xmlFreeDoc(doc);
  }
  xmlSetGenericErrorFunc(nullptr, nullptr);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
}

// Elements after the root element at the document level (a tree built by hand) are children of the
// document, and so are found.
TEST(XPathDescendantStep, ElementsAfterTheRootElement) {
  xmlDocPtr doc = xmlNewDoc(X("1.0"));
  xmlNodePtr root = xmlNewDocNode(doc, nullptr, X("a"), nullptr);
  xmlDocSetRootElement(doc, root);
  xmlNewProp(root, X("b"), X("1"));
  xmlNodePtr second = xmlNewDocNode(doc, nullptr, X("a"), nullptr);
  xmlAddNextSibling(root, second);
  xmlNewProp(second, X("b"), X("2"));
  xmlNodePtr inner = xmlNewChild(second, nullptr, X("a"), nullptr);
  xmlNewProp(inner, X("b"), X("3"));
  xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
  Answer fast = evaluate(ctx, "//a[@b]", true);
  EXPECT_EQ(fast, evaluate(ctx, "/descendant-or-self::node()/a[@b]", true));
  EXPECT_EQ(fast.nodes, (std::vector<xmlNodePtr>{root, second, inner}));
  xmlXPathFreeContext(ctx);
  xmlFreeDoc(doc);
}

}  // namespace

// The debug dump, the tree checker, the ls line and the XPath dumps, with the texts worked out from
// their definitions; deep and broken trees.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "quorle/debug.h"
#include "quorle/errors.h"
#include "quorle/parser.h"
#include "quorle/tree.h"
#include "quorle/xpath.h"

namespace {

// Renders library output into strings through a memory stream and compares it with literal text,
// so spacing and line breaks count. Tests that need a document parse or build their own, hand the
// dump call to captured as a lambda, and free the tree at the end. Checker findings take another
// route: with a handler installed they reach record, which appends their codes to the shared
// g_codes. Such a test clears the vector, installs the handler, runs the checker and uninstalls
// the handler, which would otherwise stay in force for later tests.
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

// Runs f on a memory stream and returns what it wrote.
template <typename F> std::string captured(F f) {
  char *buf = nullptr;
  size_t len = 0;
  FILE *out = open_memstream(&buf, &len);
  f(out);
  // Closing the stream is what makes buf and len final, so the string is built only afterwards.
  // The buffer comes from malloc and belongs to the caller, hence the free.
  fclose(out);
  std::string text(buf, len);
  free(buf);
  return text;
}

std::vector<int> g_codes;
void record(void *, xmlErrorPtr err) {
  // Only the checker's domain is kept, so a parser or XPath error raised while the handler is
  // installed cannot disturb the expected codes.
  if (err->domain == XML_FROM_CHECK) g_codes.push_back(err->code);
}

TEST(DebugDump, Strings) {
  EXPECT_EQ(captured([](FILE *o) { xmlDebugDumpString(o, nullptr); }), "(NULL)");
  std::string forty(40, 'x');
  EXPECT_EQ(captured([&](FILE *o) { xmlDebugDumpString(o, X(forty.c_str())); }), forty);
  std::string fortyOne = forty + "y";
  EXPECT_EQ(captured([&](FILE *o) { xmlDebugDumpString(o, X(fortyOne.c_str())); }), forty + "...");
  // The tab and the newline each come out as one space, and the byte C3, being outside ASCII, as #
  // and its hex value.
  EXPECT_EQ(captured([](FILE *o) { xmlDebugDumpString(o, X("a\tb\n\xC3")); }), "a b #C3");
}

TEST(DebugDump, DocumentTree) {
  const char text[] = "<r a='v'>t</r>";
  xmlDocPtr doc = xmlReadMemory(text, sizeof(text) - 1, "d.xml", nullptr, 0);
  std::string out = captured([&](FILE *o) { xmlDebugDumpDocument(o, doc); });
  // An attribute's value is a text child of the attribute, so v sits one level deeper than the
  // attribute and its content one deeper again.
  EXPECT_EQ(out,
            "DOCUMENT\nversion=1.0\nURL=d.xml\n"
            "  ELEMENT r\n    ATTRIBUTE a\n      TEXT\n        content=v\n    TEXT interned\n      content=t\n")
      << out;
  xmlNodePtr root = xmlDocGetRootElement(doc);
  // Indentation stops growing at 100 spaces.
  const std::string wide(100, ' ');
  // Depth 60 would mean 120 spaces, so all four lines meet the limit. Dumping one node includes
  // its attributes but not its children: the text t is absent.
  EXPECT_EQ(captured([&](FILE *o) { xmlDebugDumpOneNode(o, root, 60); }),
            wide + "ELEMENT r\n" + wide + "ATTRIBUTE a\n" + wide + "TEXT\n" + wide + "content=v\n");
  // Depth 49 gives 98 spaces and the content line, one level down, exactly 100. The same node that
  // printed as interned within the document dump is plain TEXT when dumped alone.
  EXPECT_EQ(captured([&](FILE *o) { xmlDebugDumpNode(o, root->children, 49); }),
            std::string(98, ' ') + "TEXT\n" + std::string(100, ' ') + "content=t\n");
  // The listing line: kind, attribute and namespace flags, size, name.
  xmlNewChild(root, nullptr, X("c"), nullptr);
  // The new child c makes the size 2, since an element's size is its number of children. For the
  // text node below, the size is the length of its content, 1.
  EXPECT_EQ(captured([&](FILE *o) { xmlLsOneNode(o, root); }), "-a-        2 r\n");
  EXPECT_EQ(captured([&](FILE *o) { xmlLsOneNode(o, root->children); }), "t--        1 t\n");
  EXPECT_EQ(xmlLsCountNode(nullptr), 0);
  EXPECT_STREQ(xmlBoolToText(2), "True");
  g_codes.clear();
  xmlSetStructuredErrorFunc(nullptr, record);
  EXPECT_EQ(captured([&](FILE *o) { EXPECT_EQ(xmlDebugCheckDocument(o, doc), 0); }), "");
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  EXPECT_TRUE(g_codes.empty());
  xmlFreeDoc(doc);
}

TEST(DebugDump, Declarations) {
  const char text[] =
      "<!DOCTYPE r [<!ELEMENT r (a|b)*><!ATTLIST r k (v1|v2|v3|v4|v5|v6|v7) 'v1' i ID #IMPLIED>"
      "<!ENTITY e 'ev'>]><r>&e;</r>";
  xmlDocPtr doc = xmlReadMemory(text, sizeof(text) - 1, "d.xml", nullptr, 0);
  std::string out = captured([&](FILE *o) { xmlDebugDumpDTD(o, doc->internalSubset); });
  EXPECT_NE(out.find("DTD(r)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("ELEMDECL(r), MIXED (a | b)*\n"), std::string::npos) << out;
  // The attribute declares seven values; the dump prints the first five and then an ellipsis,
  // followed by the default.
  EXPECT_NE(out.find("ATTRDECL(k) for r ENUMERATION (v1|v2|v3|v4|v5...)\"v1\"\n"), std::string::npos) << out;
  EXPECT_NE(out.find("ATTRDECL(i) for r ID IMPLIED\n"), std::string::npos) << out;
  EXPECT_NE(out.find("ENTITYDECL(e), internal\n"), std::string::npos) << out;
  out = captured([&](FILE *o) { xmlDebugDumpEntities(o, doc); });
  EXPECT_EQ(out,
            "DOCUMENT\nEntities in internal subset\ne : INTERNAL GENERAL, \n orig \"ev\"\n content \"ev\"\n"
            "No entities in external subset\n")
      << out;
  // Parsing with options 0 leaves the reference as a node of its own, so the dump shows the
  // entity's details beneath it instead of plain text.
  out = captured([&](FILE *o) { xmlDebugDumpNode(o, xmlDocGetRootElement(doc), 0); });
  EXPECT_EQ(out, "ELEMENT r\n  ENTITY_REF(e)\n    INTERNAL_GENERAL_ENTITY e\n    content=ev\n") << out;
  xmlFreeDoc(doc);
}

TEST(DebugDump, CheckerFindsInconsistencies) {
  const char text[] = "<r xmlns:p='urn:p'><a/><b/>t</r>";
  xmlDocPtr doc = xmlReadMemory(text, sizeof(text) - 1, "d.xml", nullptr, 0);
  xmlNodePtr root = xmlDocGetRootElement(doc);
  xmlNodePtr a = root->children;
  xmlNodePtr b = a->next;
  g_codes.clear();
  xmlSetStructuredErrorFunc(nullptr, record);
  // A broken back link, a text node with a private name, a namespace declared nowhere.
  xmlNodePtr savedPrev = b->prev;
  // Clearing this one link yields two findings: a's next sibling no longer points back to a, and b
  // has no previous sibling although it is not its parent's first child.
  b->prev = nullptr;
  xmlNodePtr text_node = b->next;
  const xmlChar *savedName = text_node->name;
  // The characters equal the library's own name for text nodes, so only a comparison by address
  // can tell this array apart.
  xmlChar privateName[] = "text";
  text_node->name = privateName;
  xmlNs stray = {nullptr, XML_NAMESPACE_DECL, X("urn:q"), X("q"), nullptr, nullptr};
  a->ns = &stray;
  int errors = 0;
  std::string out = captured([&](FILE *o) { errors = xmlDebugCheckDocument(o, doc); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(errors, static_cast<int>(g_codes.size()));
  // Codes arrive in document order: a reports the bad next link and then the undeclared namespace,
  // b its missing back link, and the text node its name.
  EXPECT_EQ(g_codes,
            (std::vector<int>{XML_CHECK_WRONG_NEXT, XML_CHECK_NS_ANCESTOR, XML_CHECK_NO_PREV, XML_CHECK_WRONG_NAME}));
  // The stray namespace and the private name live in this function's frame, so the tree is
  // restored before it is freed.
  a->ns = nullptr;
  b->prev = savedPrev;
  text_node->name = savedName;
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  xmlFreeDoc(doc);
}

TEST(DebugDump, DeepTree) {
  xmlDocPtr doc = xmlNewDoc(X("1.0"));
  xmlNodePtr cur = xmlNewDocNode(doc, nullptr, X("e"), nullptr);
  xmlDocSetRootElement(doc, cur);
  // With the root this makes 200001 nested elements. Checking, dumping and freeing must all cope
  // with that depth, where one call frame per level could exhaust the stack.
  constexpr int DEPTH = 200000;
  for (int i = 0; i < DEPTH; i++) cur = xmlNewChild(cur, nullptr, X("e"), nullptr);
  FILE *null_out = fopen("/dev/null", "w");
  EXPECT_EQ(xmlDebugCheckDocument(null_out, doc), 0);
  xmlDebugDumpDocument(null_out, doc);
  fclose(null_out);
  xmlFreeDoc(doc);
}

TEST(XPathDump, ValuesAndExpressions) {
  EXPECT_EQ(captured([](FILE *o) { xmlXPathDebugDumpObject(o, nullptr, 1); }), "  Object is empty (NULL)\n");
  xmlXPathObjectPtr n = xmlXPathNewFloat(1.5);
  // XPath dumps have a lower indentation limit than tree dumps: depth 30 would give 60 spaces, but
  // 50 are written.
  EXPECT_EQ(captured([&](FILE *o) { xmlXPathDebugDumpObject(o, n, 30); }),
            std::string(50, ' ') + "Object is a number : 1.5\n");
  n->numberValue = -0.0;
  EXPECT_EQ(captured([&](FILE *o) { xmlXPathDebugDumpObject(o, n, 0); }), "Object is a number : 0\n");
  n->numberValue = 1e10;
  // The exponent is padded to three digits, unlike the 1e+10 that printf gives on Linux, so the
  // expected text must not be taken from printf.
  EXPECT_EQ(captured([&](FILE *o) { xmlXPathDebugDumpObject(o, n, 0); }), "Object is a number : 1e+010\n");
  xmlXPathFreeObject(n);
  xmlXPathObjectPtr s = xmlXPathNewString(X("ab"));
  EXPECT_EQ(captured([&](FILE *o) { xmlXPathDebugDumpObject(o, s, 0); }), "Object is a string : ab\n");
  xmlXPathFreeObject(s);

  xmlXPathCompExprPtr comp = xmlXPathCompile(X("//a[1]"));
  // Operands are indented below the step that uses them, so the dump reads from the inside out:
  // ROOT and PREDICATE feed COLLECT, whose result SORT puts in order.
  EXPECT_EQ(captured([&](FILE *o) { xmlXPathDebugDumpCompExpr(o, comp, 0); }),
            "Compiled Expression : 6 elements\n  SORT\n    COLLECT  'child' 'name' 'node' a\n      ROOT\n"
            "      PREDICATE\n        ELEM Object is a number : 1\n");
  xmlXPathFreeCompExpr(comp);
  comp = xmlXPathCompile(X("f(1, 2) + $p:v"));
  std::string out = captured([&](FILE *o) { xmlXPathDebugDumpCompExpr(o, comp, 0); });
  // Arguments form a chain, one ARG holding the other a level deeper. Compiling without a context
  // leaves f and the prefix p unresolved, so neither has to be registered.
  EXPECT_NE(out.find("      FUNCTION f(2 args)\n        ARG\n          ARG\n"), std::string::npos) << out;
  EXPECT_NE(out.find("      VARIABLE p:v\n"), std::string::npos) << out;
  xmlXPathFreeCompExpr(comp);

  const char text[] = "<r><a/></r>";
  xmlDocPtr doc = xmlReadMemory(text, sizeof(text) - 1, "d.xml", nullptr, 0);
  xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
  xmlXPathObjectPtr set = xmlXPathEval(X("/ | //a"), ctx);
  // The document node precedes its descendants in document order and is listed as a slash.
  EXPECT_EQ(captured([&](FILE *o) { xmlXPathDebugDumpObject(o, set, 0); }),
            "Object is a Node Set :\nSet contains 2 nodes:\n1   /\n2  ELEMENT a\n");
  xmlXPathFreeObject(set);
  xmlXPathFreeContext(ctx);
  xmlFreeDoc(doc);
}

}  // namespace

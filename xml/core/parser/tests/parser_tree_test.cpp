// Reading into a tree through the default handler: the tree of a document, recovery, stopping,
// allocation failure never yielding a tree marked well formed, and fragments parsed in context.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "failing_alloc.h"
#include "quorle.h"

using namespace parser_test;

namespace {

// Reads short documents into trees and inspects nodes, property bits and return codes directly.
// Most tests go through one in-memory read helper; the others set up a context to replace a
// callback or parse fragments against an existing node. Strings, node lists and documents returned
// by the library are freed by the test, and node lists go before the document they refer to. Null
// results are checked with assertions before nodes are followed.
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }
std::string S(const xmlChar *s) { return s == nullptr ? "-" : reinterpret_cast<const char *>(s); }

xmlDocPtr read(const std::string &doc, int options = 0) {
  return xmlReadMemory(doc.data(), static_cast<int>(doc.size()), "doc.xml", nullptr, options);
}

TEST(Tree, DocumentWithNamespacesAndText) {
  xmlDocPtr doc = read("<?xml version='1.0'?><r xmlns:p='urn:p' a='1'><p:e p:b='v'>t&amp;u</p:e><!--c--></r>");
  ASSERT_NE(doc, nullptr);
  // The two marks are separate bits: one for well-formedness, one for correct use of namespaces.
  EXPECT_NE(doc->docProperties & XML_DOC_WELLFORMED, 0);
  EXPECT_NE(doc->docProperties & XML_DOC_NSVALID, 0);
  xmlNodePtr root = xmlDocGetRootElement(doc);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(S(root->name), "r");
  // The value is a copy for the caller, hence the xmlFree.
  xmlChar *a = xmlGetProp(root, X("a"));
  EXPECT_EQ(S(a), "1");
  xmlFree(a);
  xmlNodePtr e = root->children;
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(S(e->name), "e");
  ASSERT_NE(e->ns, nullptr);
  EXPECT_EQ(S(e->ns->href), "urn:p");
  xmlChar *text = xmlNodeGetContent(e);
  // The text around the reference and the character it stands for read as one string.
  EXPECT_EQ(S(text), "t&u");
  xmlFree(text);
  // The input has no blanks between the elements, so the comment is the direct sibling of e.
  ASSERT_NE(e->next, nullptr);
  EXPECT_EQ(e->next->type, XML_COMMENT_NODE);
  xmlFreeDoc(doc);
}

TEST(Tree, MalformedDocumentsOnlyInRecovery) {
  EXPECT_EQ(read("<r><a></r>"), nullptr);
  EXPECT_EQ(read(""), nullptr);
  // The same text that gave null above now gives a tree, but without the well-formed mark.
  xmlDocPtr doc = read("<r><a></r>", XML_PARSE_RECOVER);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->docProperties & XML_DOC_WELLFORMED, 0);
  xmlFreeDoc(doc);
  // A namespace error keeps the document, without the namespace mark.
  doc = read("<p:r/>");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->docProperties & XML_DOC_NSVALID, 0);
  xmlFreeDoc(doc);
}

TEST(Tree, AllocationFailureNeverYieldsAWellFormedTree) {
  // Has a namespace, attributes, an entity reference, text, CDATA, a comment and a processing
  // instruction, so that failures also hit the allocations made for each of these.
  const std::string text = "<r xmlns='urn:d' a='1'><e b='x&amp;y'>text <![CDATA[c]]></e><!--c--><?p d?></r>";
  FailingAllocation hooks;
  for (int recover = 0; recover < 2; recover++) {
    // Moves the failure point one allocation further each time. The first run in which nothing
    // failed means that n has passed the last allocation of the parse, and ends the loop.
    for (long n = 0;; n++) {
      hooks.arm(n);
      xmlDocPtr doc = read(text, recover ? XML_PARSE_RECOVER : 0);
      // Disarmed before the checks and the frees, so that these run with normal allocation.
      hooks.disarm();
      if (!failed) {
        ASSERT_NE(doc, nullptr);
        xmlFreeDoc(doc);
        // Guards against hooks that are never reached: the loop would then end at n = 0 having
        // tested nothing.
        EXPECT_GT(n, 20);
        break;
      }
      EXPECT_EQ(doc, nullptr) << "failure at allocation " << n;
      xmlFreeDoc(doc);
      // An upper bound, so that a failure flag that stays set cannot make the loop endless.
      ASSERT_LT(n, 5000);
    }
  }
}

// With the default handler the callback argument is the parser context itself, which makes the
// cast valid.
void stop(void *ctx, const xmlChar *, int) { xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx)); }

TEST(Tree, StopFromACallbackOfTheTreeBuilder) {
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  ASSERT_NE(ctxt, nullptr);
  ctxt->saxHandler->characters = stop;
  const char *text = "<r>text<a/></r>";
  xmlDocPtr doc = xmlCtxtReadMemory(ctxt, text, static_cast<int>(strlen(text)), nullptr, nullptr, 0);
  // Whether the stopped read returns a partial tree or null is left open; the test requires the
  // end state.
  xmlFreeDoc(doc);
  EXPECT_EQ(ctxt->state, XML_PARSER_END);
  xmlFreeParserCtxt(ctxt);
}

TEST(Tree, FragmentsInContext) {
  xmlDocPtr doc = read("<r xmlns:p='urn:p'><c/></r>");
  ASSERT_NE(doc, nullptr);
  xmlNodePtr c = xmlDocGetRootElement(doc)->children;
  xmlNodePtr list = nullptr;
  // The prefix p is declared on the parent of c and is found through the context node. The length
  // is in bytes: 6 for the tag and 4 for the text.
  EXPECT_EQ(xmlParseInNodeContext(c, "<p:b/>text", 10, 0, &list), 0);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(S(list->name), "b");
  ASSERT_NE(list->ns, nullptr);
  EXPECT_EQ(S(list->ns->href), "urn:p");
  ASSERT_NE(list->next, nullptr);
  EXPECT_EQ(list->next->type, XML_TEXT_NODE);
  // The nodes come back as a loose list owned by the caller; c itself gets no children.
  EXPECT_EQ(c->children, nullptr);
  xmlFreeNodeList(list);
  // The freed pointer is cleared so that the null check after the failing call means something.
  list = nullptr;
  EXPECT_EQ(xmlParseInNodeContext(c, "<a>text", 7, 0, &list), XML_ERR_TAG_NOT_FINISHED);
  EXPECT_EQ(list, nullptr);
  // A fragment may not close the element it is parsed in, even when the name is right.
  EXPECT_EQ(xmlParseInNodeContext(c, "</c>", 4, 0, &list), XML_ERR_NOT_WELL_BALANCED);
  EXPECT_EQ(xmlParseInNodeContext(nullptr, "x", 1, 0, &list), 1);
  EXPECT_EQ(c->children, nullptr);
  // The fourth argument is the nesting depth: 41 is refused as a loop although the text is
  // harmless, while 0 is accepted below.
  EXPECT_EQ(xmlParseBalancedChunkMemory(doc, nullptr, nullptr, 41, X("<a/>"), &list), XML_ERR_ENTITY_LOOP);
  EXPECT_EQ(xmlParseBalancedChunkMemory(doc, nullptr, nullptr, 0, X(""), &list), -1);
  // Without the context element the prefix is unbound: reported, though not a well-formedness error.
  xmlResetLastError();
  EXPECT_EQ(xmlParseBalancedChunkMemory(doc, nullptr, nullptr, 0, X("<p:a/>"), &list), 0);
  EXPECT_EQ(xmlGetLastError()->code, XML_NS_ERR_UNDEFINED_NAMESPACE);
  xmlFreeNodeList(list);
  list = nullptr;
  EXPECT_EQ(xmlParseBalancedChunkMemory(doc, nullptr, nullptr, 0, X("<a/>t"), &list), 0);
  ASSERT_NE(list, nullptr);
  // The nodes belong to doc, so the list is freed before the document.
  EXPECT_EQ(list->doc, doc);
  xmlFreeNodeList(list);
  xmlFreeDoc(doc);
}

}  // namespace

// Document tools called directly by a program: canonical XML saved to a file, XInclude over a subtree,
// the debug dumps and shell printers, a streaming pattern fed node by node, a URI printed, and
// XPointer ranges and location sets built from an evaluated point.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "quorle/c14n.h"
#include "quorle/debug.h"
#include "quorle/memory.h"
#include "quorle/parser.h"
#include "quorle/pattern.h"
#include "quorle/tree.h"
#include "quorle/uri.h"
#include "quorle/xinclude.h"
#include "quorle/xpath.h"
#include "quorle/xpath_internals.h"
#include "quorle/xpointer.h"

namespace {

// Calls library entry points on small inputs and checks both the return value and what the call
// leaves behind: a file, a stream, a changed tree or a set of locations. Output files get a path
// from temp_path, are read back with read_file and unlinked by the test that made them, while
// dumps go to anonymous temporary files read through file_text. Results and contexts are freed
// before the document, because they hold pointers to its nodes.
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

// The process id keeps simultaneous runs apart. Within one process the same name gives the same
// path, and all paths share one directory, which the XInclude test relies on.
std::string temp_path(const char *name) {
  return std::string(TEST_BINARY_DIR) + "/tools_" + std::to_string(getpid()) + "_" + name;
}

// Binary mode keeps the bytes as written, so sizes can be compared with returned byte counts. A
// file that cannot be opened reads as an empty string.
std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Flushing and rewinding let a stream just written be read from its start. The character is held
// in an int so that the byte 0xFF stays distinct from EOF. The caller still closes the stream.
std::string file_text(FILE *f) {
  std::fflush(f);
  std::rewind(f);
  std::string out;
  for (int c; (c = std::fgetc(f)) != EOF;) out += static_cast<char>(c);
  return out;
}

}  // namespace

TEST(CanonicalSave, TheFileHoldsTheCanonicalForm) {
  // Canonical XML 1.0: attributes sorted, empty elements written in full, no comments, no declaration.
  const char text[] = "<?xml version='1.0'?><r b='2' a='1'><e/><!--c--></r>";
  xmlDocPtr doc = xmlReadMemory(text, sizeof text - 1, "c.xml", nullptr, 0);
  const std::string path = temp_path("c14n.xml");
  const int written = xmlC14NDocSave(doc, nullptr, 0, nullptr, 0, path.c_str(), 0);
  const std::string want = "<r a=\"1\" b=\"2\"><e></e></r>";
  EXPECT_EQ(want, read_file(path));
  EXPECT_EQ(static_cast<int>(want.size()), written);
  // The fifth argument turns comments on. The plain form has 26 bytes and the comment adds 8,
  // giving 34; the next check cuts the 4 bytes of the closing tag and puts the comment before it.
  EXPECT_EQ(static_cast<int>(want.size() + 8), xmlC14NDocSave(doc, nullptr, 0, nullptr, 1, path.c_str(), 0));
  EXPECT_EQ(want.substr(0, want.size() - 4) + "<!--c--></r>", read_file(path));
  unlink(path.c_str());
  xmlFreeDoc(doc);
}

TEST(XIncludeTrees, ASubtreeIsProcessedWithOrWithoutMarkers) {
  // The unnamed stream that writes this file is destroyed at the end of its statement, so the
  // content is flushed and closed before the inclusion reads it.
  const std::string inc = temp_path("inc.xml");
  { std::ofstream(inc) << "<included>text</included>"; }
  // The href holds only the file name. It resolves against the URL passed to the parser, a
  // main.xml in the same directory that is never written and serves purely as a base.
  const std::string main_text = "<r xmlns:xi='http://www.w3.org/2001/XInclude'><s><xi:include href='" +
                                inc.substr(inc.rfind('/') + 1) + "'/></s></r>";
  // Processing changes the tree in place, so each flag value starts from a freshly parsed
  // document.
  for (int flags : {0, static_cast<int>(XML_PARSE_NO_XINCLUDE_NODES)}) {
    SCOPED_TRACE(flags);
    xmlDocPtr doc = xmlReadMemory(main_text.data(), static_cast<int>(main_text.size()), temp_path("main.xml").c_str(),
                                  nullptr, 0);
    xmlNodePtr s = xmlDocGetRootElement(doc)->children;
    const int done = flags == 0 ? xmlXIncludeProcessTree(s) : xmlXIncludeProcessTreeFlags(s, flags);
    EXPECT_EQ(1, done);
    // With markers on, the first child of s is the start marker, so the included element is found
    // by skipping nodes that are not elements.
    xmlNodePtr included = xmlFirstElementChild(s);
    ASSERT_NE(nullptr, included);
    EXPECT_STREQ("included", reinterpret_cast<const char *>(included->name));
    int markers = 0;
    for (xmlNodePtr c = s->children; c != nullptr; c = c->next)
      markers += c->type == XML_XINCLUDE_START || c->type == XML_XINCLUDE_END;
    // By default the children are start marker, included element, end marker, which counts 2; the
    // flag leaves the element alone and counts 0.
    EXPECT_EQ(flags == 0 ? 2 : 0, markers);
    xmlFreeDoc(doc);
  }
  EXPECT_EQ(-1, xmlXIncludeProcessTree(nullptr));
  unlink(inc.c_str());
}

TEST(DebugDumps, HeadAttributesAndNodeListsToAStream) {
  const char text[] = "<r a='1' b='two'><e/>t</r>";
  xmlDocPtr doc = xmlReadMemory(text, sizeof text - 1, "d.xml", nullptr, 0);
  xmlNodePtr r = xmlDocGetRootElement(doc);
  FILE *f = std::tmpfile();
  xmlDebugDumpDocumentHead(f, doc);
  const std::string head = file_text(f);
  EXPECT_NE(std::string::npos, head.find("DOCUMENT")) << head;
  EXPECT_NE(std::string::npos, head.find("d.xml")) << head;
  std::fclose(f);

  f = std::tmpfile();
  xmlDebugDumpAttr(f, r->attributes, 0);
  const std::string one = file_text(f);
  std::fclose(f);
  EXPECT_NE(std::string::npos, one.find("ATTRIBUTE a")) << one;
  // Dumping one attribute must not follow its next link, whereas the list call below starts from
  // the same attribute and reaches b as well.
  EXPECT_EQ(std::string::npos, one.find("ATTRIBUTE b")) << one;
  f = std::tmpfile();
  xmlDebugDumpAttrList(f, r->attributes, 1);
  const std::string both = file_text(f);
  std::fclose(f);
  EXPECT_NE(std::string::npos, both.find("ATTRIBUTE a")) << both;
  EXPECT_NE(std::string::npos, both.find("ATTRIBUTE b")) << both;
  EXPECT_EQ(' ', both[0]);  // depth 1 indents

  f = std::tmpfile();
  // The list starts at e and follows its siblings, which is how the text t gets in.
  xmlDebugDumpNodeList(f, r->children, 0);
  const std::string list = file_text(f);
  std::fclose(f);
  EXPECT_NE(std::string::npos, list.find("ELEMENT e")) << list;
  EXPECT_NE(std::string::npos, list.find("TEXT")) << list;

  // The shell's printers: a node as markup on standard output, an XPath result not at all.
  testing::internal::CaptureStdout();
  xmlShellPrintNode(r->children);
  xmlShellPrintNode(nullptr);
  xmlShellPrintXPathResult(nullptr);
  // Three calls were captured but only the first may write: a null node and a null result add
  // nothing to standard output.
  EXPECT_EQ("<e/>\n", testing::internal::GetCapturedStdout());
  xmlFreeDoc(doc);
}

TEST(StreamPatterns, NodesOfEveryKindArePushed) {
  xmlPatternPtr p = xmlPatterncompile(X("//e"), nullptr, XML_PATTERN_DEFAULT, nullptr);
  ASSERT_NE(nullptr, p);
  xmlStreamCtxtPtr s = xmlPatternGetStreamCtxt(p);
  ASSERT_NE(nullptr, s);
  // A push returns 1 for a match, 0 for none and -1 for an error. Null name and namespace stand
  // for the document, which goes in first so that the steps below it are matched from the top.
  EXPECT_EQ(0, xmlStreamPush(s, nullptr, nullptr));  // the document
  EXPECT_EQ(0, xmlStreamPushNode(s, X("r"), nullptr, XML_ELEMENT_NODE));
  EXPECT_EQ(1, xmlStreamPushNode(s, X("e"), nullptr, XML_ELEMENT_NODE));
  // Each pop undoes one push. Leaving e makes r current again, so the text node is pushed as a
  // child of r, and it needs its own pop although it matched nothing.
  EXPECT_EQ(0, xmlStreamPop(s));
  EXPECT_EQ(0, xmlStreamPushNode(s, nullptr, nullptr, XML_TEXT_NODE));
  EXPECT_EQ(0, xmlStreamPop(s));
  EXPECT_EQ(-1, xmlStreamPushNode(nullptr, X("e"), nullptr, XML_ELEMENT_NODE));
  xmlFreeStreamCtxt(s);
  xmlFreePattern(p);
}

TEST(UriPrinting, TheSavedFormGoesToTheStream) {
  xmlURIPtr uri = xmlParseURI("http://example.org:8080/a%20b/c?q=1#frag");
  ASSERT_NE(nullptr, uri);
  FILE *f = std::tmpfile();
  xmlPrintURI(f, uri);
  // The round trip must be exact: the port, the query and the fragment survive, and the space in
  // the path is still written as %20.
  EXPECT_EQ("http://example.org:8080/a%20b/c?q=1#frag", file_text(f));
  std::fclose(f);
  xmlFreeURI(uri);
}

TEST(XPointerRanges, RangesFromPointsAndLocationSetSurgery) {
  const char text[] = "<r><e>abc</e><f/></r>";
  xmlDocPtr doc = xmlReadMemory(text, sizeof text - 1, "x.xml", nullptr, 0);
  xmlNodePtr r = xmlDocGetRootElement(doc), e = r->children, f = e->next;
  xmlXPathContextPtr ctx = xmlXPtrNewContext(doc, nullptr, nullptr);
  xmlXPathObjectPtr found = xmlXPtrEval(X("xpointer(start-point(/r/e))"), ctx);
  ASSERT_NE(nullptr, found);
  ASSERT_EQ(XPATH_LOCATIONSET, found->type);
  auto *points = static_cast<xmlLocationSetPtr>(found->user);
  ASSERT_EQ(1, points->locationCount);
  // The point stays owned by found, which is therefore freed only after the ranges built from the
  // point are finished with.
  xmlXPathObjectPtr point = points->locations[0];
  ASSERT_EQ(XPATH_POINT, point->type);
  EXPECT_EQ(e, point->user);

  // A range keeps its start in user and index and its end in user2 and index2. An end given as a
  // node instead of a point has index -1, as b's start and c's end show.
  xmlXPathObjectPtr a = xmlXPtrNewRangePoints(point, point);
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(XPATH_RANGE, a->type);
  EXPECT_EQ(e, a->user);
  EXPECT_EQ(e, a->user2);
  xmlXPathObjectPtr b = xmlXPtrNewRangeNodePoint(r, point);
  ASSERT_NE(nullptr, b);
  EXPECT_EQ(r, b->user);
  EXPECT_EQ(-1, b->index);
  EXPECT_EQ(e, b->user2);
  xmlXPathObjectPtr c = xmlXPtrNewRangePointNode(point, f);
  ASSERT_NE(nullptr, c);
  EXPECT_EQ(e, c->user);
  EXPECT_EQ(f, c->user2);
  EXPECT_EQ(-1, c->index2);
  EXPECT_EQ(nullptr, xmlXPtrNewRangePoints(point, a));  // a range is no point
  EXPECT_EQ(nullptr, xmlXPtrNewRangeNodePoint(nullptr, point));
  EXPECT_EQ(nullptr, xmlXPtrNewRangePointNode(point, nullptr));

  xmlLocationSetPtr first = xmlXPtrLocationSetCreate(a), second = xmlXPtrLocationSetCreate(b);
  xmlXPtrLocationSetAdd(second, c);
  // Merging appends the second set's pointers without copying the ranges: a joined with b, c
  // becomes a, b, c, and both sets now refer to b and c.
  EXPECT_EQ(first, xmlXPtrLocationSetMerge(first, second));
  ASSERT_EQ(3, first->locationCount);
  EXPECT_EQ(c, first->locations[2]);
  // Freeing a set frees the locations it counts, so the count is zeroed first; otherwise b and c
  // would be freed while the merged set still holds them.
  second->locationCount = 0;  // its records belong to the merged set now
  xmlXPtrFreeLocationSet(second);
  xmlXPtrLocationSetDel(first, b);  // removed, not freed
  EXPECT_EQ(2, first->locationCount);
  EXPECT_EQ(c, first->locations[1]);
  xmlXPathFreeObject(b);
  // Index 5 lies outside the two remaining entries and changes nothing. Removing index 0 then
  // leaves only c and, like deletion by pointer, does not free the range, so a is freed by hand
  // below.
  xmlXPtrLocationSetRemove(first, 5);
  xmlXPtrLocationSetRemove(first, 0);
  ASSERT_EQ(1, first->locationCount);
  EXPECT_EQ(c, first->locations[0]);
  xmlXPathFreeObject(a);
  xmlXPtrFreeLocationSet(first);
  xmlXPathFreeObject(found);
  xmlXPathFreeContext(ctx);
  xmlFreeDoc(doc);
}

TEST(XPointerRanges, ARangePredicateKeepsTheLocationsItSelects) {
  const char text[] = "<r><a/><b/><c/></r>";
  xmlDocPtr doc = xmlReadMemory(text, sizeof text - 1, "p.xml", nullptr, 0);
  xmlNodePtr a = xmlDocGetRootElement(doc)->children, b = a->next, c = b->next;
  xmlXPathContextPtr ctx = xmlXPtrNewContext(doc, nullptr, nullptr);
  struct predicate_case {
    const char *text;
    std::vector<xmlNodePtr> kept;  // start nodes of the locations left
  };
  // Positions count from 1 over the ranges a, b, c, so [2] keeps b. A node test is applied to a
  // range's start node, so self::c keeps only the third. Blanks around the brackets are accepted.
  const predicate_case cases[] = {{"[2]", {b}}, {" [ position() > 1 ] ", {b, c}}, {"[self::c]", {c}}, {"[9]", {}}};
  for (const auto &pc : cases) {
    SCOPED_TRACE(pc.text);
    xmlXPathParserContextPtr p = xmlXPathNewParserContext(X(pc.text), ctx);
    // The predicate is called outside a normal evaluation, so the value stack is set up by hand.
    // The capacity has to agree with the ten slots allocated.
    p->valueStack = static_cast<xmlXPathObjectPtr *>(xmlMalloc(10 * sizeof(xmlXPathObjectPtr)));
    p->valueCapacity = 10;
    xmlLocationSetPtr set = xmlXPtrLocationSetCreate(xmlXPtrNewRangeNodes(a, a));
    xmlXPtrLocationSetAdd(set, xmlXPtrNewRangeNodes(b, b));
    xmlXPtrLocationSetAdd(set, xmlXPtrNewRangeNodes(c, c));
    // The predicate takes its input from the stack and leaves the filtered set there, which is why
    // exactly one value must remain afterwards.
    valuePush(p, xmlXPtrWrapLocationSet(set));
    xmlXPtrEvalRangePredicate(p);
    EXPECT_EQ(0, p->error);
    ASSERT_EQ(1, p->valueCount);
    xmlXPathObjectPtr result = valuePop(p);
    ASSERT_EQ(XPATH_LOCATIONSET, result->type);
    auto *kept = static_cast<xmlLocationSetPtr>(result->user);
    std::vector<xmlNodePtr> starts;
    // A predicate that selects nothing, such as [9], still yields a location set object. The loop
    // accepts either a null set or an empty one inside it.
    for (int i = 0; kept != nullptr && i < kept->locationCount; i++)
      starts.push_back(static_cast<xmlNodePtr>(kept->locations[i]->user));
    EXPECT_EQ(pc.kept, starts);
    // Popping took the result off the stack, so it is freed separately from the parser context.
    // The XPath context is shared by all the cases and outlives each parser context.
    xmlXPathFreeObject(result);
    xmlXPathFreeParserContext(p);
  }
  xmlXPathFreeContext(ctx);
  xmlFreeDoc(doc);
}

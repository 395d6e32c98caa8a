// XPointer: the shorthand, child sequences and the three schemes, the location functions with
// string ranges, and copies of locations, with answers worked out from the XPointer drafts.
#include <gtest/gtest.h>

#include <string>

#include "quorle/errors.h"
#include "quorle/parser.h"
#include "quorle/tree.h"
#include "quorle/xpath.h"
#include "quorle/xpath_internals.h"
#include "quorle/xpointer.h"

namespace {

const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }
// A null string becomes an empty one, so a node without content can still be rendered and
// compared.
std::string S(const xmlChar *s) { return s != nullptr ? reinterpret_cast<const char *>(s) : ""; }

// The ATTLIST types id as an ID, which is what lets the shorthand chap1 find s. There is no
// whitespace between elements, so no stray text nodes disturb positions; a new child of d placed
// before existing ones would shift expected values such as [d,2..d,4].
const char DOC[] =
    "<!DOCTYPE d [<!ATTLIST s id ID #IMPLIED>]>"
    "<d><s id='chap1'><t>one</t><t>two<u/><u/></t></s><p>abcbc</p><p>aaa</p><p>ab</p><p>ab<e/>c</p>"
    "<p>xabcx</p><q xmlns='http://x.org/ns'/></d>";

// Many cases provoke errors on purpose; swallowing the reports keeps the test output readable, and
// the codes are read from the context instead.
void quiet(void *, xmlErrorPtr) {}

// A node written as markup, for comparing copies.
std::string markup(xmlNodePtr node) {
  // Renders the node and its following siblings, recursing into children. Attributes and other
  // node types are dropped, and an empty element becomes an open and close pair, so e comes out as
  // <e></e>.
  std::string out;
  for (; node != nullptr; node = node->next) {
    if (node->type == XML_TEXT_NODE) {
      out += S(node->content);
    } else if (node->type == XML_ELEMENT_NODE) {
      out += "<" + S(node->name) + ">" + markup(node->children) + "</" + S(node->name) + ">";
    }
  }
  return out;
}

// A location written as (node, offset) pairs; elements by name, text by content.
std::string where(xmlNodePtr node, int index) {
  std::string name = node->type == XML_TEXT_NODE ? "'" + S(node->content) + "'" : S(node->name);
  return name + "," + std::to_string(index);
}

std::string describe(xmlXPathObjectPtr obj, xmlXPathContextPtr ctx) {
  // A null result shows the context's last error code, so null:0 means that nothing was found and
  // no error was recorded.
  if (obj == nullptr) return "null:" + std::to_string(ctx->lastError.code);
  std::string out;
  if (obj->type == XPATH_NODESET) {
    // Plain nodes have no offset, so the trailing ",-1" that where() adds is cut off again: "p,-1"
    // becomes "p".
    for (int i = 0; obj->nodeSet != nullptr && i < obj->nodeSet->nodeCount; i++)
      out += (i ? " " : "") + where(obj->nodeSet->nodes[i], -1).substr(0, where(obj->nodeSet->nodes[i], -1).size() - 3);
    return out;
  }
  // Any other result type yields a marker that no expected value uses, so it fails the comparison.
  if (obj->type != XPATH_LOCATIONSET) return "?";
  auto *set = static_cast<xmlLocationSetPtr>(obj->user);
  for (int i = 0; set != nullptr && i < set->locationCount; i++) {
    xmlXPathObjectPtr loc = set->locations[i];
    out += i ? " " : "";
    if (loc->type == XPATH_POINT) {
      out += "[" + where(static_cast<xmlNodePtr>(loc->user), loc->index) + "]";
    } else {
      out += "[" + where(static_cast<xmlNodePtr>(loc->user), loc->index);
      // A range without a second end prints like a point, so these strings cannot tell the two
      // apart.
      if (loc->user2 != nullptr) out += ".." + where(static_cast<xmlNodePtr>(loc->user2), loc->index2);
      out += "]";
    }
  }
  return out;
}

// Each test gets a freshly parsed document. Table tests pass a pointer through eval(), which turns
// the result into a string with describe(); the others call the library directly to inspect
// copies, fields and return values.
class XPointer : public ::testing::Test {
 protected:
  void SetUp() override {
    xmlSetStructuredErrorFunc(nullptr, quiet);
    // The size of the array includes the closing NUL, which must not reach the parser as input.
    doc_ = xmlReadMemory(DOC, sizeof(DOC) - 1, "doc.xml", nullptr, 0);
    ASSERT_NE(doc_, nullptr);
    here_ = xmlDocGetRootElement(doc_);
  }
  void TearDown() override {
    xmlFreeDoc(doc_);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
  }
  // A new context per call keeps prefix bindings and error codes from leaking between cases. The
  // text is built before anything is freed, because describe() reads both the object and the
  // context. The one node given serves as both here and origin.
  std::string eval(const char *text, xmlNodePtr here = nullptr) {
    xmlXPathContextPtr ctx = xmlXPtrNewContext(doc_, here, here);
    xmlXPathObjectPtr obj = xmlXPtrEval(X(text), ctx);
    std::string out = describe(obj, ctx);
    xmlXPathFreeObject(obj);
    xmlXPathFreeContext(ctx);
    return out;
  }
  xmlDocPtr doc_ = nullptr;
  xmlNodePtr here_ = nullptr;
};

TEST_F(XPointer, Forms) {
  // Steps count child elements: chap1/2/1 goes from s to its second t, then to the first u. A part
  // that finds nothing hands over to the next, so junk after //none is an error while junk after a
  // matching //p is never reached. A caret escapes the next character, so '^^x' has length 2.
  const std::pair<const char *, const char *> cases[] = {
      {"chap1", "s"},
      {"chap1/2/1", "u"},
      {"nope", "null:0"},
      {"/1/2", "p"},
      {"/1/1/2", "t"},
      {"/2", "null:1901"},
      {"xpointer(//p[2])", "p"},
      {"xpointer(count(//p[2]))", "null:0"},
      {"foo(x) xpointer(//p)", "null:1900"},
      {"xpointer(//none) xpointer(//t[2])", "t"},
      {"xpointer(//none)", "null:0"},
      {"xpointer(//p", "null:1216"},
      {"xpointer(//p) junk", "p p p p p"},
      {"xpointer(//none) junk", "null:1207"},
      {"element(chap1/2)", "t"},
      {"element(/1/1)", "s"},
      {"element()", "null:1207"},
      {"xmlns(a=http://x.org/ns) xpointer(//a:q)", "q"},
      {"xmlns(a) xpointer(//a:q)", "null:1216"},
      {"xpointer(//p[string-length(concat('a','^)')) = 2][1])", "p"},
      {"xpointer(//p[string-length('^^x') = 2][1])", "p"},
      {"chap1 junk", "null:1207"},
  };
  for (const auto &[text, expected] : cases) EXPECT_EQ(eval(text), expected) << text;
}

TEST_F(XPointer, PrefixBindingStays) {
  xmlXPathContextPtr ctx = xmlXPtrNewContext(doc_, nullptr, nullptr);
  // Only the result is freed here; the binding made by the xmlns part lives in the context and
  // must outlast it.
  xmlXPathFreeObject(xmlXPtrEval(X("xmlns(a=http://x.org/ns) xpointer(//a:q)"), ctx));
  EXPECT_EQ(S(xmlXPathNsLookup(ctx, X("a"))), "http://x.org/ns");
  xmlXPathFreeContext(ctx);
}

TEST_F(XPointer, LocationFunctions) {
  // Characters in string ranges count from 1 and both ends are included: in abcbc, bc is 2 to 3
  // and again 4 to 5. Matches may overlap, and an empty string matches at every position including
  // after the last character. For elements, the end index counts child elements, so the fourth p,
  // with e between two texts, ends at 1.
  const std::pair<const char *, const char *> cases[] = {
      {"xpointer(string-range(//p[1], 'bc'))", "['abcbc',2..'abcbc',3] ['abcbc',4..'abcbc',5]"},
      {"xpointer(string-range(//p[2], 'aa'))", "['aaa',1..'aaa',2] ['aaa',2..'aaa',3]"},
      {"xpointer(string-range(//p[2], 'a'))", "['aaa',1..'aaa',1] ['aaa',2..'aaa',2] ['aaa',3..'aaa',3]"},
      {"xpointer(string-range(//p[3], ''))", "['ab',1..'ab',1] ['ab',2..'ab',2] ['ab',3..'ab',3]"},
      {"xpointer(string-range(//p[4], 'bc'))", "['ab',2..'c',1]"},
      {"xpointer(string-range(//p[5], 'abc', 2, 1))", "['xabcx',3..'xabcx',3]"},
      {"xpointer(string-range(//p[5], 'abc', 2))", "['xabcx',3..'xabcx',4]"},
      {"xpointer(string-range(//p[5], 'abc', 2, 0))", "['xabcx',3..'xabcx',3]"},
      {"xpointer(string-range(//p[5], 'zz'))", "null:0"},
      {"xpointer(string-range(//p, 'b', 1, 'x'))", "null:1211"},
      {"xpointer(string-range(//p))", "null:1212"},
      {"xpointer(range-inside(//p[4]))", "[p,0..p,1]"},
      {"xpointer(range-inside(//p[1]/text()))", "['abcbc',0..'abcbc',5]"},
      {"xpointer(range(//s))", "[d,1..d,3]"},
      {"xpointer(range(//p[1]))", "[d,2..d,4]"},
      {"xpointer(start-point(//s))", "[s,0]"},
      {"xpointer(end-point(//s))", "[s,2]"},
      {"xpointer(end-point(//p[1]/text()))", "['abcbc',5]"},
      {"xpointer(start-point(string-range(//p[1], 'bc')))", "['abcbc',2] ['abcbc',4]"},
      {"xpointer(end-point(string-range(//p[1], 'bc')))", "['abcbc',3] ['abcbc',5]"},
      {"xpointer(range(string-range(//p[1], 'bc')))", "['abcbc',2..'abcbc',3] ['abcbc',4..'abcbc',5]"},
      {"xpointer(//t[1]/range-to(//t[2]))", "[t,-1..t,-1]"},
      {"xpointer(range(//t[1]/range-to(//t[2])))", "[t,0..t,2]"},
      {"xpointer(start-point(//s/@id))", "null:1216"},
      {"xpointer(range-inside(1))", "null:1211"},
      {"xpointer(here())", "null:1216"},
      {"xpointer(origin())", "null:1216"},
  };
  for (const auto &[text, expected] : cases) EXPECT_EQ(eval(text), expected) << text;
  // With a node supplied, both functions return it whole, shown by the index -1, where the table
  // above expects error 1216.
  EXPECT_EQ(eval("xpointer(here())", here_), "[d,-1]");
  EXPECT_EQ(eval("xpointer(origin())", here_), "[d,-1]");
}

TEST_F(XPointer, CopiesOfLocations) {
  xmlXPathContextPtr ctx = xmlXPtrNewContext(doc_, nullptr, nullptr);
  // The attribute in the union adds nothing to the copy, and a point in an element copies as that
  // element without its children.
  const std::pair<const char *, const char *> cases[] = {
      {"xpointer(string-range(//p[4], 'bc'))", "b<e></e>c"},
      {"xpointer(string-range(//p[1], 'cbc'))", "cbc"},
      {"xpointer(//t[1]/range-to(//t[2]))", "<t>one</t><t>two<u></u><u></u></t>"},
      {"xpointer(//s/@id | //t[1])", "<t>one</t>"},
      {"xpointer(start-point(//s))", "<s></s>"},
      {"xpointer(//p[1] | //p[2])", "<p>abcbc</p><p>aaa</p>"},
  };
  for (const auto &[text, expected] : cases) {
    xmlXPathObjectPtr obj = xmlXPtrEval(X(text), ctx);
    ASSERT_NE(obj, nullptr) << text;
    xmlNodePtr list = xmlXPtrBuildNodeList(obj);
    EXPECT_EQ(markup(list), expected) << text;
    // The list is a separate copy owned by the caller, so it is freed apart from the location and
    // the document.
    xmlFreeNodeList(list);
    xmlXPathFreeObject(obj);
  }
  // A range from an element to a node inside it: each node once, nested as in the source.
  xmlNodePtr s = xmlDocGetRootElement(doc_)->children;
  xmlNodePtr u2 = s->last->last;
  xmlXPathObjectPtr range = xmlXPtrNewRangeNodes(s, u2);
  xmlNodePtr list = xmlXPtrBuildNodeList(range);
  EXPECT_EQ(markup(list), "<s><t>one</t><t>two<u></u><u></u></t></s>");
  // Descendants must appear only inside the copied s, not again as siblings after it.
  EXPECT_EQ(list->next, nullptr);
  xmlFreeNodeList(list);
  xmlXPathFreeObject(range);
  // A range from text inside one subtree into another: the text of the first, then the second's part.
  xmlNodePtr one = s->children->children;
  xmlNodePtr two = s->last->children;
  // From character 2 of "one" comes "ne", and up to character 2 of "two" comes "tw". The second t
  // is entered from outside, so its tags are copied; the first is not, since the range starts
  // within it.
  range = xmlXPtrNewRange(one, 2, two, 2);
  list = xmlXPtrBuildNodeList(range);
  EXPECT_EQ(markup(list), "ne<t>tw</t>");
  xmlFreeNodeList(list);
  xmlXPathFreeObject(range);
  xmlXPathFreeContext(ctx);
}

TEST_F(XPointer, Constructors) {
  xmlNodePtr text = xmlDocGetRootElement(doc_)->children->next->children;
  // Ends given in reverse are swapped, so 5 and 2 are stored as 2 and 5.
  xmlXPathObjectPtr r = xmlXPtrNewRange(text, 5, text, 2);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->index, 2);
  EXPECT_EQ(r->index2, 5);
  xmlXPathFreeObject(r);
  EXPECT_EQ(xmlXPtrNewRange(text, -1, text, 2), nullptr);
  EXPECT_EQ(xmlXPtrNewCollapsedRange(nullptr), nullptr);
  xmlNodePtr s = xmlDocGetRootElement(doc_)->children;
  xmlNodePtr p = s->next;
  // Whole nodes are put in document order too: s precedes p, whichever is passed first.
  r = xmlXPtrNewRangeNodes(p, s);
  EXPECT_EQ(r->user, s);
  EXPECT_EQ(r->user2, p);
  xmlXPathFreeObject(r);
  xmlXPathObjectPtr empty = xmlXPathNewNodeSet(nullptr);
  // An empty node set offers no node to end on, so no range is made.
  EXPECT_EQ(xmlXPtrNewRangeNodeObject(s, empty), nullptr);
  xmlXPathFreeObject(empty);
  xmlLocationSetPtr set = xmlXPtrLocationSetCreate(nullptr);
  xmlXPtrLocationSetAdd(set, xmlXPtrNewRangeNodes(s, p));
  // An equal range is not stored twice, so three additions leave two locations. The test keeps no
  // pointers to the ranges and frees only the set.
  xmlXPtrLocationSetAdd(set, xmlXPtrNewRangeNodes(s, p));
  xmlXPtrLocationSetAdd(set, xmlXPtrNewRange(text, 1, text, 1));
  EXPECT_EQ(set->locationCount, 2);
  xmlXPtrFreeLocationSet(set);
  // The walk never stops on comments or entity references and climbs out of finished subtrees.
  EXPECT_EQ(xmlXPtrAdvanceNode(s->last->last, nullptr), p);
  xmlNodePtr node = text;
  int index = 1;
  // Two characters on from 1 is 3, still within the five of abcbc, so the node stays the same and
  // the call returns 0.
  EXPECT_EQ(xmlXPtrAdvanceChar(&node, &index, 2), 0);
  EXPECT_EQ(node, text);
  EXPECT_EQ(index, 3);
}

TEST_F(XPointer, BadInputIsRefused) {
  xmlXPathContextPtr ctx = xmlXPtrNewContext(doc_, nullptr, nullptr);
  // Nesting 100000 deep must end in a null result rather than exhaust the stack.
  std::string deep = "xpointer(" + std::string(100000, '(') + "1" + std::string(100000, ')') + ")";
  EXPECT_EQ(xmlXPtrEval(X(deep.c_str()), ctx), nullptr);
  // These results are not compared; each call only has to return, and whatever it gives back is
  // freed. The context is reused throughout, after earlier failures as well.
  for (const char *text : {"", "(", "xpointer(", "^", "/1/", "xmlns(=)", "element(/", "xpointer(range-to(1))"})
    xmlXPathFreeObject(xmlXPtrEval(X(text), ctx));
  EXPECT_EQ(xmlXPtrEval(nullptr, ctx), nullptr);
  EXPECT_EQ(xmlXPtrEval(X("chap1"), nullptr), nullptr);
  xmlXPathFreeContext(ctx);
}

}  // namespace

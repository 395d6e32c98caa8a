// Canonical XML: the examples of the Canonical XML 1.0 and Exclusive XML Canonicalization
// Recommendations (inputs written from their text), document subsets selected by XPath, the
// escaping of namespace URIs, and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "c14n/c14n_internal.h"
#include "quorle/c14n.h"
#include "quorle/errors.h"
#include "quorle/parser.h"
#include "quorle/tree.h"
#include "quorle/xpath.h"
#include "quorle/xpath_internals.h"

namespace {

// Runs documents through the canonicalizer and compares the exact text, or the error code, with
// what is expected. Most tests go through canonical, which parses, optionally selects a node set
// by XPath, dumps and cleans up; failures come back as strings, so one comparison covers both
// outcomes. The fixture installs a handler that notes errors in a shared variable, which has to be
// reset before each call whose code is checked. The closing tests build large or deep inputs to
// check output length and how the namespace work grows.
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

int g_last_error = 0;
void record(void *, xmlErrorPtr err) {
  // Only the first canonicalization error since the last reset is kept, so later errors that
  // follow from it do not hide the cause. Errors of other domains, such as the parser's, are
  // ignored.
  if (g_last_error == 0 && err->domain == XML_FROM_C14N) g_last_error = err->code;
}

struct Options {
  // Canonical XML expects default attributes to be present and entity references replaced, so both
  // are asked for at parsing; tests that need the raw tree set this to 0.
  int parse = XML_PARSE_DEFAULT_ATTRS | XML_PARSE_SUBST_ENTITIES;
  int exclusive = 0;
  int comments = 0;
  // Null means the whole document; otherwise this is an XPath expression whose node set is the
  // subset.
  const char *subset = nullptr;
  xmlChar **prefixes = nullptr;
};

std::string canonical(const std::string &text, const Options &opt = {}) {
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "doc.xml", nullptr, opt.parse);
  if (doc == nullptr) return "(no doc)";
  xmlXPathObjectPtr selected = nullptr;
  if (opt.subset != nullptr) {
    xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
    // The DocumentSubset expression uses this prefix in ietf:e1.
    xmlXPathRegisterNs(ctx, X("ietf"), X("http://www.ietf.org"));
    selected = xmlXPathEval(X(opt.subset), ctx);
    // The result stays usable after its context is gone, but its nodes belong to doc, so the
    // document is freed last.
    xmlXPathFreeContext(ctx);
    if (selected == nullptr) {
      xmlFreeDoc(doc);
      return "(no subset)";
    }
  }
  xmlChar *out = nullptr;
  g_last_error = 0;
  int len = xmlC14NDocDumpMemory(doc, selected != nullptr ? selected->nodeSet : nullptr, opt.exclusive, opt.prefixes,
                                 opt.comments, &out);
  // An empty canonical form leaves out null, which is turned into an empty string, because
  // std::string cannot be built from a null pointer.
  std::string ret = len < 0          ? "error " + std::to_string(g_last_error)
                    : out != nullptr ? reinterpret_cast<char *>(out)
                                     : "";
  xmlFree(out);
  xmlXPathFreeObject(selected);
  xmlFreeDoc(doc);
  return ret;
}

class C14N : public ::testing::Test {
 protected:
  void SetUp() override { xmlSetStructuredErrorFunc(nullptr, record); }
  // The handler is global to the library, so it is taken out again to keep it from reaching tests
  // outside this fixture.
  void TearDown() override { xmlSetStructuredErrorFunc(nullptr, nullptr); }
};

TEST_F(C14N, OutsideOfDocumentElement) {
  const std::string input =
      "<?xml version=\"1.0\"?>\n\n<?xml-stylesheet   href=\"doc.xsl\"\n   type=\"text/xsl\"   ?>\n\n"
      "<!DOCTYPE doc SYSTEM \"doc.dtd\">\n\n<doc>Hello, world!<!-- Comment 1 --></doc>\n\n"
      "<?pi-without-data     ?>\n\n<!-- Comment 2 -->\n\n<!-- Comment 3 -->\n";
  Options opt;
  opt.parse = 0;
  // The XML declaration, the doctype and the blank lines outside the root go. An instruction
  // before the root is followed by a newline and one after it is preceded by a newline. The
  // instruction's data keeps its inner line break and trailing spaces, while the spaces before the
  // data shrink to one.
  EXPECT_EQ(
      canonical(input, opt),
      "<?xml-stylesheet href=\"doc.xsl\"\n   type=\"text/xsl\"   ?>\n<doc>Hello, world!</doc>\n<?pi-without-data?>");
  opt.comments = 1;
  // Comments after the root follow the same newline rule as instructions; the one inside the root
  // gets no added newline.
  EXPECT_EQ(canonical(input, opt),
            "<?xml-stylesheet href=\"doc.xsl\"\n   type=\"text/xsl\"   ?>\n<doc>Hello, world!<!-- Comment 1 --></doc>\n"
            "<?pi-without-data?>\n<!-- Comment 2 -->\n<!-- Comment 3 -->");
}

TEST_F(C14N, WhitespaceInContent) {
  const std::string doc =
      "<doc>\n   <clean>   </clean>\n   <dirty>   A   B   </dirty>\n   <mixed>\n      A\n      <clean>   </clean>\n"
      "      B\n      <dirty>   A   B   </dirty>\n      C\n   </mixed>\n</doc>";
  // The input is already canonical, so it must come back byte for byte, all whitespace in content
  // included.
  EXPECT_EQ(canonical(doc), doc);
}

TEST_F(C14N, StartAndEndTags) {
  const std::string input =
      "<!DOCTYPE doc [<!ATTLIST e9 attr CDATA \"default\">]>\n<doc>\n   <e1   />\n   <e2   ></e2>\n"
      "   <e3   name = \"elem3\"   id=\"elem3\"   />\n   <e4   name=\"elem4\"   id=\"elem4\"   ></e4>\n"
      "   <e5 a:attr=\"out\" b:attr=\"sorted\" attr2=\"all\" attr=\"I'm\"\n      xmlns:b=\"http://www.ietf.org\"\n"
      "      xmlns:a=\"http://www.w3.org\"\n      xmlns=\"http://example.org\"/>\n"
      "   <e6 xmlns=\"\" xmlns:a=\"http://www.w3.org\">\n      <e7 xmlns=\"http://www.ietf.org\">\n"
      "         <e8 xmlns=\"\" xmlns:a=\"http://www.w3.org\">\n            <e9 xmlns=\"\" "
      "xmlns:a=\"http://www.ietf.org\"/>\n"
      "         </e8>\n      </e7>\n   </e6>\n</doc>";
  EXPECT_EQ(canonical(input),
            "<doc>\n   <e1></e1>\n   <e2></e2>\n   <e3 id=\"elem3\" name=\"elem3\"></e3>\n"
            "   <e4 id=\"elem4\" name=\"elem4\"></e4>\n"
            "   <e5 xmlns=\"http://example.org\" xmlns:a=\"http://www.w3.org\" xmlns:b=\"http://www.ietf.org\" "
            "attr=\"I'm\" attr2=\"all\" b:attr=\"sorted\" a:attr=\"out\"></e5>\n"
            "   <e6 xmlns:a=\"http://www.w3.org\">\n      <e7 xmlns=\"http://www.ietf.org\">\n"
            "         <e8 xmlns=\"\">\n            <e9 xmlns:a=\"http://www.ietf.org\" attr=\"default\"></e9>\n"
            "         </e8>\n      </e7>\n   </e6>\n</doc>");
}

TEST_F(C14N, CharacterModificationsAndReferences) {
  const std::string input =
      "<!DOCTYPE doc [\n<!ATTLIST normId id ID #IMPLIED>\n<!ATTLIST normNames attr NMTOKENS #IMPLIED>\n]>\n<doc>\n"
      "   <text>First line&#x0d;&#10;Second line</text>\n   <value>&#x32;</value>\n"
      "   <compute><![CDATA[value>\"0\" && value<\"10\" ?\"valid\":\"error\"]]></compute>\n"
      "   <compute expr='value>\"0\" &amp;&amp; value&lt;\"10\" ?\"valid\":\"error\"'>valid</compute>\n"
      "   <norm attr=' &apos;   &#x20;&#13;&#xa;&#9;   &apos; '/>\n"
      "   <normNames attr='   A   &#x20;&#13;&#xa;&#9;   B   '/>\n"
      "   <normId id=' &apos;   &#x20;&#13;&#xa;&#9;   &apos; '/>\n</doc>";
  // The CDATA section becomes escaped text, where > is written as a reference, while in the expr
  // attribute > stays as it is. The undeclared attr of norm keeps every space. The NMTOKENS and ID
  // attributes are trimmed and their runs of spaces collapse to one, but the carriage return, line
  // feed and tab given as references are not spaces in that sense and survive.
  EXPECT_EQ(
      canonical(input),
      "<doc>\n   <text>First line&#xD;\nSecond line</text>\n   <value>2</value>\n"
      "   <compute>value&gt;\"0\" &amp;&amp; value&lt;\"10\" ?\"valid\":\"error\"</compute>\n"
      "   <compute expr=\"value>&quot;0&quot; &amp;&amp; value&lt;&quot;10&quot; ?&quot;valid&quot;:&quot;error&quot;\""
      ">valid</compute>\n   <norm attr=\" '    &#xD;&#xA;&#x9;   ' \"></norm>\n"
      "   <normNames attr=\"A &#xD;&#xA;&#x9; B\"></normNames>\n"
      "   <normId id=\"' &#xD;&#xA;&#x9; '\"></normId>\n</doc>");
}

TEST_F(C14N, EntitiesAndEncoding) {
  const std::string input =
      "<!DOCTYPE doc [\n<!ATTLIST doc attrExtEnt ENTITY #IMPLIED>\n<!ENTITY ent1 \"Hello\">\n"
      "<!ENTITY entExt SYSTEM \"earth.gif\" NDATA gif>\n<!NOTATION gif SYSTEM \"viewgif.exe\">\n]>\n"
      "<doc attrExtEnt=\"entExt\">\n   &ent1;, world!\n</doc>";
  EXPECT_EQ(canonical(input), "<doc attrExtEnt=\"entExt\">\n   Hello, world!\n</doc>");
  // Unexpanded entity references cannot be canonicalized.
  Options opt;
  opt.parse = 0;
  // With no parse options the reference to ent1 stays in the tree as a node of its own, and the
  // whole run fails.
  EXPECT_EQ(canonical(input, opt), "error 1953");
  // Output is UTF-8 whatever the input encoding: character 169 becomes the two bytes C2 A9.
  EXPECT_EQ(canonical("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><doc>&#169;</doc>"), "<doc>\xC2\xA9</doc>");
}

TEST_F(C14N, DocumentSubset) {
  const std::string input =
      "<!DOCTYPE doc [\n<!ATTLIST e2 xml:space (default|preserve) 'preserve'>\n<!ATTLIST e3 id ID #IMPLIED>\n]>\n"
      "<doc xmlns=\"http://www.ietf.org\" xmlns:w3c=\"http://www.w3.org\">\n   <e1>\n      <e2 xmlns=\"\">\n"
      "         <e3 id=\"E3\"/>\n      </e2>\n   </e1>\n</doc>";
  Options opt;
  // The first term keeps e1, the second keeps the namespace nodes of e1 but not its text or e2.
  // The last is the XPath 1.0 way to test membership: adding the E3 element to a node's
  // ancestors-or-self leaves the count unchanged only if it was already among them, which holds
  // for e3 and everything under it.
  opt.subset =
      "(//. | //@* | //namespace::*)[self::ietf:e1 or (parent::ietf:e1 and not(self::text() or self::e2)) or "
      "count(id(\"E3\")|ancestor-or-self::node()) = count(ancestor-or-self::node())]";
  // e2 is left out, so e3 is written directly inside e1. It needs xmlns="" because e1 has a
  // default namespace and e3 has none, and it takes over the xml:space that e2 got by default.
  EXPECT_EQ(canonical(input, opt),
            "<e1 xmlns=\"http://www.ietf.org\" xmlns:w3c=\"http://www.w3.org\"><e3 xmlns=\"\" id=\"E3\" "
            "xml:space=\"preserve\"></e3></e1>");
}

// A subset naming every node of a large document gives the whole document's form; each node is looked up
// in the set once (it was searched for among all of the set's nodes).
TEST_F(C14N, LargeSubsetOfEveryNode) {
  std::string input = "<doc xmlns:p='urn:p'>";
  for (int i = 0; i < 20000; i++) input += "<e a='" + std::to_string(i) + "'>t</e>";
  input += "</doc>";
  Options opt;
  opt.subset = "(//. | //@* | //namespace::*)";
  std::string whole = canonical(input);
  // The input is canonical except for its single quotes, and replacing them with double quotes
  // does not change the length.
  EXPECT_EQ(whole.size(), input.size());
  EXPECT_EQ(canonical(input, opt), whole);
}

TEST_F(C14N, ExclusiveAgainstInclusive) {
  // The Exclusive Canonicalization example (its "foo:bar" namespace given a server, which the
  // relative-URI check asks for).
  const std::string input =
      "<n0:local xmlns:n0=\"http://foo/bar\" xmlns:n3=\"ftp://example.org\">\n"
      "   <n1:elem2 xmlns:n1=\"http://example.net\" xml:lang=\"en\">\n       <n3:stuff "
      "xmlns:n3=\"ftp://example.org\"/>\n"
      "   </n1:elem2>\n</n0:local>";
  Options opt;
  // Keeps elem2 and all below it with their attributes and namespace nodes; n0:local itself is
  // left out.
  opt.subset = "(//. | //@* | //namespace::*)[ancestor-or-self::*[local-name() = 'elem2']]";
  // The inclusive form writes every namespace in scope on the topmost kept element, so n0 and n3
  // move to elem2 and n3:stuff need not declare n3 again.
  EXPECT_EQ(canonical(input, opt),
            "<n1:elem2 xmlns:n0=\"http://foo/bar\" xmlns:n1=\"http://example.net\" xmlns:n3=\"ftp://example.org\" "
            "xml:lang=\"en\">\n       <n3:stuff></n3:stuff>\n   </n1:elem2>");
  opt.exclusive = 1;
  // The exclusive form writes a namespace only where an element or attribute name uses it: n0
  // disappears and n3 moves to n3:stuff.
  EXPECT_EQ(canonical(input, opt),
            "<n1:elem2 xmlns:n1=\"http://example.net\" xml:lang=\"en\">\n"
            "       <n3:stuff xmlns:n3=\"ftp://example.org\"></n3:stuff>\n   </n1:elem2>");
  // A prefix on the inclusive list is written where it is in scope.
  xmlChar n0[] = "n0";
  // The prefix list ends with a null pointer.
  xmlChar *list[] = {n0, nullptr};
  opt.prefixes = list;
  EXPECT_EQ(canonical(input, opt),
            "<n1:elem2 xmlns:n0=\"http://foo/bar\" xmlns:n1=\"http://example.net\" xml:lang=\"en\">\n"
            "       <n3:stuff xmlns:n3=\"ftp://example.org\"></n3:stuff>\n   </n1:elem2>");
  // An unused default namespace is left out; an undeclaration is written where it applies.
  Options exc;
  exc.exclusive = 1;
  EXPECT_EQ(canonical("<a xmlns='http://x/'><p:b xmlns:p='http://p/'/></a>", exc),
            "<a xmlns=\"http://x/\"><p:b xmlns:p=\"http://p/\"></p:b></a>");
  EXPECT_EQ(canonical("<a xmlns='http://x/'><b xmlns=''/></a>", exc), "<a xmlns=\"http://x/\"><b xmlns=\"\"></b></a>");
  EXPECT_EQ(canonical("<a xmlns='http://x/'><b xmlns=''/></a>"), "<a xmlns=\"http://x/\"><b xmlns=\"\"></b></a>");
}

TEST_F(C14N, NamespaceUrisAndRefusals) {
  // A namespace URI is written escaped as an attribute value.
  EXPECT_EQ(canonical("<a xmlns:p='http://x/?a=1&amp;b=2'/>"), "<a xmlns:p=\"http://x/?a=1&amp;b=2\"></a>");
  EXPECT_EQ(canonical("<a xmlns='foo'/>"), "error 1955");
  // Having a scheme is not enough to pass: mailto:x is refused with the same code as the relative
  // foo, whereas urn:x:y below is accepted.
  EXPECT_EQ(canonical("<a xmlns:p='mailto:x'/>"), "error 1955");
  EXPECT_EQ(canonical("<a xmlns:p='urn:x:y'/>"), "<a xmlns:p=\"urn:x:y\"></a>");
  // Attribute order: unqualified first, then by namespace URI and local name.
  EXPECT_EQ(canonical("<a xmlns:z='http://a/' xmlns:b='http://b/' b:x='1' z:y='2' c='3' a='4'/>"),
            "<a xmlns:b=\"http://b/\" xmlns:z=\"http://a/\" a=\"4\" c=\"3\" z:y=\"2\" b:x=\"1\"></a>");
  // The comment vanishes because Options leaves comments off, and the carriage return is written
  // as a reference so that reparsing does not turn it into a line feed.
  EXPECT_EQ(canonical("<a>&lt;&gt;&amp;&#13;<?p?><!--c--></a>"), "<a>&lt;&gt;&amp;&#xD;<?p?></a>");
  EXPECT_EQ(canonical("<a b='&quot;&#9;&#10;&gt;'/>"), "<a b=\"&quot;&#x9;&#xA;>\"></a>");
  // An output buffer with an encoder is refused before anything is written.
  xmlDocPtr doc = xmlReadMemory("<a/>", 4, "a.xml", nullptr, 0);
  xmlOutputBufferPtr buf = xmlAllocOutputBuffer(xmlFindCharEncodingHandler("ISO-8859-1"));
  // This call bypasses canonical, so the code noted by earlier cases has to be cleared here.
  g_last_error = 0;
  EXPECT_EQ(xmlC14NDocSaveTo(doc, nullptr, 0, nullptr, 0, buf), -1);
  EXPECT_EQ(g_last_error, XML_C14N_REQUIRES_UTF8);
  xmlOutputBufferClose(buf);
  // An empty canonical form gives 0 and no text.
  xmlNodeSetPtr none = xmlXPathNodeSetCreate(nullptr);
  // A non-null start value shows that the call itself sets the pointer to null; the value is never
  // dereferenced.
  xmlChar *out = reinterpret_cast<xmlChar *>(1);
  EXPECT_EQ(xmlC14NDocDumpMemory(doc, none, 0, nullptr, 0, &out), 0);
  EXPECT_EQ(out, nullptr);
  xmlXPathFreeNodeSet(none);
  xmlFreeDoc(doc);
}

// Trees deeper than any machine stack are written.
TEST_F(C14N, DeepTree) {
  xmlDocPtr doc = xmlNewDoc(X("1.0"));
  xmlNodePtr cur = xmlNewDocNode(doc, nullptr, X("e"), nullptr);
  xmlDocSetRootElement(doc, cur);
  constexpr int DEPTH = 200000;
  // Each new element becomes the parent of the next, giving a single chain of DEPTH + 1 elements.
  // The tree is built directly, so no parser takes part.
  for (int i = 0; i < DEPTH; i++) cur = xmlNewChild(cur, nullptr, X("e"), nullptr);
  xmlChar *out = nullptr;
  int len = xmlC14NDocDumpMemory(doc, nullptr, 0, nullptr, 0, &out);
  // Every element is written as <e></e>, 7 bytes, so 200001 elements make 1400007.
  EXPECT_EQ(len, (DEPTH + 1) * 7);
  xmlFree(out);
  len = xmlC14NDocDumpMemory(doc, nullptr, 1, nullptr, 0, &out);
  EXPECT_EQ(len, (DEPTH + 1) * 7);
  xmlFree(out);
  xmlFreeDoc(doc);
}

// Namespace work grows with the declarations written, not with those in scope: N prefixes bound on the
// root and N children using one each, and N nested elements declaring ten each. Each form is checked
// against the same run through a visibility callback that keeps every node, which asks about the whole
// namespace axis of every element.
std::string bound_on_root(int n) {
  std::string text = "<r";
  for (int i = 0; i < n; i++) text += " xmlns:p" + std::to_string(i) + "=\"http://u/" + std::to_string(i) + "\"";
  text += ">";
  for (int i = 0; i < n; i++) {
    // The attribute takes a prefix from elsewhere in the list, wrapped at n: with n at 250,
    // element 36 uses p36 and its attribute uses p2.
    const std::string used = std::to_string(i), attr = std::to_string(i * 7 % n);
    text += "<p" + used + ":e p" + attr + ":a=\"1\"/>";
  }
  return text + "</r>";
}

std::string declared_at_each_level(int n) {
  std::string text;
  for (int d = 0; d < n; d++) {
    text += "<e";
    for (int k = 0; k < 10; k++) {
      // Level and position together make each prefix unique, so nothing is redeclared and the
      // element at level d, counted from 0, has 10 * (d + 1) of these prefixes in scope. No name
      // uses them, so the exclusive form writes none.
      const std::string name = std::to_string(d) + "_" + std::to_string(k);
      text += " xmlns:p" + name + "=\"http://u/" + std::to_string(d) + "/" + std::to_string(k) + "\"";
    }
    text += ">";
  }
  for (int d = 0; d < n; d++) text += "</e>";
  return text;
}

int keep_every_node(void *, xmlNodePtr, xmlNodePtr) { return 1; }

std::string through_callback(xmlDocPtr doc, int mode) {
  xmlBufferPtr out = xmlBufferCreate();
  xmlOutputBufferPtr buf = xmlOutputBufferCreateBuffer(out, nullptr);
  int ret = xmlC14NExecute(doc, keep_every_node, nullptr, mode, nullptr, 0, buf);
  // Closing flushes the pending output into out, so it has to come before the text is read; out
  // itself survives and is freed separately.
  xmlOutputBufferClose(buf);
  std::string text = ret < 0 ? "error" : std::string(reinterpret_cast<const char *>(xmlBufferContent(out)), out->used);
  xmlBufferFree(out);
  return text;
}

TEST_F(C14N, NamespaceWorkGrowsWithTheDeclarationsWritten) {
  struct Shape {
    const char *name;
    std::string (*make)(int);
    // The smallest n. Each shape runs at four doubling sizes: 250 to 2000 prefixes on the root, or
    // 40 to 320 nested levels.
    int first;
  } shapes[] = {{"bound on the root", bound_on_root, 250}, {"declared at each level", declared_at_each_level, 40}};
  // 0 is Canonical XML 1.0; any other value asks for the exclusive form.
  for (const Shape &shape : shapes) {
    for (int mode : {0, 1, 2}) {
      std::vector<uint64_t> steps;
      for (int n = shape.first; n <= shape.first * 8; n *= 2) {
        const std::string text = shape.make(n);
        // The option relaxes the parser's built-in limits, among them the one on nesting depth,
        // which matters for the deepest documents here.
        xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "ns.xml", nullptr, XML_PARSE_HUGE);
        ASSERT_NE(doc, nullptr);
        xmlChar *out = nullptr;
        int len = xmlC14NDocDumpMemory(doc, nullptr, mode, nullptr, 0, &out);
        // The counter is read before through_callback canonicalizes the document again, so that it
        // belongs to this run.
        steps.push_back(quorle::xpath::c14n_namespace_steps());
        ASSERT_GT(len, 0) << shape.name << " mode " << mode;
        EXPECT_EQ(std::string(reinterpret_cast<char *>(out), static_cast<size_t>(len)), through_callback(doc, mode))
            << shape.name << " mode " << mode << " n " << n;
        xmlFree(out);
        xmlFreeDoc(doc);
      }
      // Each step doubles n, so linear work about doubles, and the bound of 2.5 times leaves room
      // for a slowly growing factor. Quadratic work would rise about fourfold and fail: after 1000
      // steps, 2500 pass but 4000 do not.
      for (size_t i = 1; i < steps.size(); i++)
        EXPECT_LE(steps[i], steps[i - 1] * 5 / 2)
            << shape.name << " mode " << mode << ": " << steps[i - 1] << " then " << steps[i];
    }
  }
}

}  // namespace

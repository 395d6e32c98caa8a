// Tree validation against loaded RELAX NG grammars: verdicts and the first error's code for
// patterns of each kind, datatypes, reuse of a context, and instances deeper than the stack allows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "quorle/parser.h"
#include "quorle/relaxng.h"
#include "quorle/save.h"
#include "quorle/tree.h"

namespace {

struct Sink {
  std::vector<std::pair<int, int>> codes;
  std::vector<std::string> messages;
};

void collect(void *data, xmlErrorPtr e) {
  auto *sink = static_cast<Sink *>(data);
  sink->codes.emplace_back(e->domain, e->code);
  sink->messages.emplace_back(e->message != nullptr ? e->message : "");
}

const std::string kNs = "xmlns='http://relaxng.org/ns/structure/1.0'";
const std::string kXsd = "datatypeLibrary='http://www.w3.org/2001/XMLSchema-datatypes'";

xmlRelaxNGPtr load(const std::string &grammar) {
  xmlRelaxNGParserCtxtPtr ctxt = xmlRelaxNGNewMemParserCtxt(grammar.data(), static_cast<int>(grammar.size()));
  Sink sink;
  xmlRelaxNGSetParserStructuredErrors(ctxt, collect, &sink);
  xmlRelaxNGPtr schema = xmlRelaxNGParse(ctxt);
  xmlRelaxNGFreeParserCtxt(ctxt);
  EXPECT_NE(schema, nullptr) << grammar << (sink.messages.empty() ? "" : sink.messages[0]);
  return schema;
}

// The verdict and codes for one instance.
std::pair<int, Sink> check(xmlRelaxNGValidCtxtPtr v, const std::string &instance) {
  xmlDocPtr doc = xmlReadMemory(instance.data(), static_cast<int>(instance.size()), nullptr, nullptr, 0);
  EXPECT_NE(doc, nullptr) << instance;
  Sink sink;
  xmlRelaxNGSetValidStructuredErrors(v, collect, &sink);
  int ret = xmlRelaxNGValidateDoc(v, doc);
  xmlFreeDoc(doc);
  return {ret, sink};
}

struct Case {
  std::string grammar;
  std::string instance;
  int code;  // 0: valid
};

TEST(RelaxNGValidate, InstancesAreJudged) {
  const std::string book = "<element name='book' " + kNs + "><attribute name='id'><data type='ID' " + kXsd +
                           "/></attribute><optional><attribute name='lang'/></optional><element name='title'>"
                           "<text/></element><oneOrMore><element name='para'><mixed><zeroOrMore><element "
                           "name='em'><text/></element></zeroOrMore></mixed></element></oneOrMore></element>";
  const std::string kChoiceList =
      "<element name='a' " + kNs +
      "><list><oneOrMore><choice><value>x</value><group><value>y</value><value>z</value>"
      "</group></choice></oneOrMore><optional><value>end</value></optional></list></element>";
  const Case cases[] = {
      {book, "<book id='b1'><title>T</title><para>a <em>b</em> c</para></book>", 0},
      {book, "<book id='b1' lang='en'><title/><para/><para/></book>", 0},
      {book, "<book><title>T</title><para/></book>", 24},
      {book, "<book id='b1'><title/></book>", 22},
      {book, "<book id='b1'><para/></book>", 38},
      {book, "<book id='b1' x='1'><title/><para/></book>", 27},
      {book, "<book id='1b'><title/><para/></book>", 3},
      {book, "<book id='b1'><title><em/></title><para/></book>", 38},
      {book, "<book id='b1'>text<title/><para/></book>", 39},
      {book, "<other/>", 13},
      {"<element name='a' " + kNs +
           "><interleave><element name='x'><empty/></element><element name='y'>"
           "<empty/></element></interleave></element>",
       "<a><y/><x/></a>", 0},
      {"<element name='a' " + kNs +
           "><interleave><element name='x'><empty/></element><element name='y'>"
           "<empty/></element></interleave></element>",
       "<a><y/><y/></a>", 22},
      {"<element name='a' " + kNs + "><list><oneOrMore><data type='integer' " + kXsd +
           "/></oneOrMore></list></element>",
       "<a> 1 2\n3 </a>", 0},
      {"<element name='a' " + kNs + "><list><oneOrMore><data type='integer' " + kXsd +
           "/></oneOrMore></list></element>",
       "<a>1 two</a>", 3},
      // A list whose items take one or two tokens: every way through the tokens is followed.
      {kChoiceList, "<a>x y z x end</a>", 0},
      {kChoiceList, "<a> y z y z x </a>", 0},
      {kChoiceList, "<a>y z y</a>", 8},
      {kChoiceList, "<a>x end x</a>", 8},
      {kChoiceList, "<a></a>", 33},
      {"<element name='a' " + kNs + "><data type='decimal' " + kXsd +
           "><param name='minInclusive'>10</param></data></element>",
       "<a>10</a>", 0},
      // A value its parameter refuses is named first, as one its type refuses.
      {"<element name='a' " + kNs + "><data type='decimal' " + kXsd +
           "><param name='minInclusive'>10</param></data></element>",
       "<a>9.5</a>", 3},
      {"<element name='a' " + kNs + "><data type='string' " + kXsd +
           "><except><value>no</value></except></data></element>",
       "<a>no</a>", 31},
      {"<element name='a' " + kNs + "><value type='token'>a  b</value></element>", "<a> a b </a>", 0},
      {"<element name='a' " + kNs + "><value type='string'>a  b</value></element>", "<a> a b </a>", 32},
      {"<element name='a' " + kNs + "><value>x</value></element>", "<a><![CDATA[ x ]]></a>", 0},
      // A QName value's default namespace is its ns attribute, not the schema's own default.
      {"<element name='a' " + kNs + "><value type='QName' ns='urn:q' " + kXsd + ">n</value></element>",
       "<a xmlns:p='urn:q'>p:n</a>", 0},
      {"<element name='a' " + kNs + "><value type='QName' " + kXsd + ">n</value></element>", "<a>n</a>", 0},
      {"<element name='a' " + kNs + "><value type='QName' " + kXsd + ">n</value></element>",
       "<a xmlns:x='http://relaxng.org/ns/structure/1.0'>x:n</a>", 32},
      {"<element " + kNs + "><anyName><except><nsName ns='urn:x'/></except></anyName><empty/></element>",
       "<a xmlns='urn:y'/>", 0},
      {"<element " + kNs + "><anyName><except><nsName ns='urn:x'/></except></anyName><empty/></element>",
       "<a xmlns='urn:x'/>", 38},
      {"<element name='a' " + kNs + "><empty/></element>", "<a> </a>", 0},
      {"<element name='a' " + kNs + "><empty/></element>", "<a>x</a>", 39},
      {"<element name='a' " + kNs + "><text/></element>", "<a/>", 0},
      {"<grammar " + kNs +
           "><start><ref name='n'/></start><define name='n'><element name='n'><optional>"
           "<ref name='n'/></optional></element></define></grammar>",
       "<n><n><n/></n></n>", 0},
      // A required attribute is missing before the (compiled) content is looked at.
      {"<element name='a' " + kNs + "><attribute name='id'/><element name='b'><empty/></element></element>",
       "<a><b/></a>", 24},
      // Content without a model: what is left over after it is named.
      {"<element name='a' " + kNs +
           "><choice><attribute name='n'/><element name='b'><empty/></element></choice>"
           "</element>",
       "<a><b/><c/></a>", 26},
  };
  for (const Case &c : cases) {
    xmlRelaxNGPtr schema = load(c.grammar);
    if (schema == nullptr) continue;
    xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
    auto [ret, sink] = check(v, c.instance);
    if (c.code == 0) {
      EXPECT_EQ(ret, 0) << c.instance << (sink.messages.empty() ? "" : sink.messages[0]);
      EXPECT_TRUE(sink.codes.empty());
    } else {
      EXPECT_GT(ret, 0) << c.instance;
      ASSERT_FALSE(sink.codes.empty()) << c.instance;
      EXPECT_EQ(sink.codes.front(), std::make_pair(19, c.code)) << c.instance << sink.messages[0];
    }
    xmlRelaxNGFreeValidCtxt(v);
    xmlRelaxNGFree(schema);
  }
}

// Validation goes on after a fault: each faulty element is reported once, where it fails, and its
// siblings are still judged.
TEST(RelaxNGValidate, EveryFaultIsReportedOnce) {
  const std::string grammar = "<element name='r' " + kNs + "><oneOrMore><element name='s'><element name='t'>" +
                              "<text/></element><zeroOrMore><element name='p'><empty/></element></zeroOrMore>" +
                              "</element></oneOrMore></element>";
  struct Row {
    const char *instance;
    std::vector<std::pair<int, int>> codes;
  };
  const Row rows[] = {
      {"<r><s><t/><p/></s><s><t/></s></r>", {}},
      // White space after a child holding only text is still white space.
      {"<r><s><t>title</t>\n  <p/></s></r>", {}},
      // An unknown child, then a valid sibling section, then text where none may be.
      {"<r><s><t/><x/><p/></s><s><t/></s><s><t/><p>text</p></s></r>", {{19, 38}, {19, 39}}},
      // A section without its title (the paragraph is not expected), and one with an extra title:
      // the rest is judged as if complete.
      {"<r><s><p/></s><s><t/><t/></s><s><t/></s></r>", {{19, 38}, {19, 38}}},
      // A section's content ends while its title is still expected.
      {"<r><s/></r>", {{19, 22}}},
  };
  xmlRelaxNGPtr schema = load(grammar);
  ASSERT_NE(schema, nullptr);
  xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
  for (const Row &row : rows) {
    auto [ret, sink] = check(v, row.instance);
    EXPECT_EQ(ret, row.codes.empty() ? 0 : 1) << row.instance;
    EXPECT_EQ(sink.codes, row.codes) << row.instance;
  }
  xmlRelaxNGFreeValidCtxt(v);
  xmlRelaxNGFree(schema);
}

// Two attributes of type ID with one value, and references to IDs that do not exist.
// What the alternatives report: held back while they are tried, shown only when none is left.
TEST(RelaxNGValidate, AlternativesReportOnlyWhenAllFail) {
  const std::string optionalThenChoice =
      "<element name='r' " + kNs +
      "><optional><attribute name='a'/></optional><choice><group><attribute name='b'/><element name='x'><empty/>"
      "</element></group><element name='y'><empty/></element></choice></element>";
  const std::string pair = "<element name='r' " + kNs + "><list><value>a</value><value>b</value></list></element>";
  const std::string interleave = "<element name='r' " + kNs +
                                 "><interleave><element name='a'><empty/></element><element name='b'><empty/>"
                                 "</element></interleave></element>";
  const std::string repeated = "<element name='r' " + kNs +
                               "><oneOrMore><interleave><element name='a'><empty/></element><element name='b'>"
                               "<empty/></element></interleave></oneOrMore></element>";
  const std::string thenA = "<element name='r' " + kNs +
                            "><interleave><zeroOrMore><element name='a'><empty/></element></zeroOrMore><element "
                            "name='b'><empty/></element></interleave><element name='a'><empty/></element></element>";
  // An interleave inside a member of another: the inner check works on top of the outer one's.
  const std::string nested =
      "<element name='r' " + kNs +
      "><interleave><element name='a'><interleave><element name='x'><empty/></element><zeroOrMore><element "
      "name='y'><empty/></element></zeroOrMore></interleave></element><zeroOrMore><element name='b'><empty/>"
      "</element></zeroOrMore></interleave></element>";
  // Branches that overlap (two of one name) are tried only where they may apply: one that names
  // the child, one of any name, one that may take no child, one of attributes only.
  const std::string overlapping =
      "<element name='r' " + kNs +
      "><oneOrMore><choice><element name='a'><element name='x'><empty/></element></element><element name='a'>"
      "<element name='y'><empty/></element></element><element><anyName><except><name>a</name><name>c</name>"
      "</except></anyName><empty/></element><group><optional><element name='c'><empty/></element></optional>"
      "<element name='d'><empty/></element></group><attribute name='n'/></choice></oneOrMore></element>";
  // A list's places are all kept: the optional token may or may not be taken.
  const std::string optionalToken = "<element name='r' " + kNs +
                                    "><list><optional><value>a</value></optional><oneOrMore><data type='token' " +
                                    kXsd + "/></oneOrMore><value>a</value></list></element>";
  struct Row {
    const std::string &grammar;
    const char *instance;
    std::vector<std::pair<int, int>> codes;
  };
  const Row rows[] = {
      {optionalThenChoice, "<r a='1'><y/></r>", {}},
      {optionalThenChoice, "<r b='1'><x/></r>", {}},
      {optionalThenChoice, "<r><x/></r>", {{19, 25}}},
      // Three tokens for two values: the third is left over.
      {pair, "<r>a b</r>", {}},
      {pair, "<r>a b c</r>", {{19, 8}, {19, 33}, {19, 25}}},
      {interleave, "<r><b/><a/></r>", {}},
      // The second a is left over at every end the interleave might have.
      {interleave, "<r><a/><a/><b/></r>", {{19, 12}, {19, 22}, {19, 11}, {19, 25}}},
      {repeated, "<r><a/><b/><b/><a/></r>", {}},
      {repeated, "<r><a/><b/><b/></r>", {{19, 22}, {19, 11}, {19, 26}}},
      // The interleave ends before the last a, which the group still needs.
      {thenA, "<r><b/><a/><a/></r>", {}},
      {thenA, "<r><b/></r>", {{19, 22}, {19, 25}}},
      {nested, "<r><b/><a><y/><x/><y/></a><b/></r>", {}},
      {nested, "<r><a><y/></a><b/></r>", {{19, 22}, {19, 11}, {19, 25}, {19, 22}, {19, 11}, {19, 25}}},
      {nested, "<r><a><x/><x/></a></r>", {{19, 26}, {19, 22}, {19, 11}, {19, 25}}},
      {overlapping, "<r><a><x/></a><a><y/></a><q/><c/><d/><d/></r>", {}},
      {overlapping, "<r n='1'><a><y/></a></r>", {}},
      {overlapping, "<r n='1'/>", {}},
      {overlapping, "<r><c/></r>", {{19, 38}, {19, 13}, {19, 22}, {19, 25}}},
      {optionalToken, "<r>a x a</r>", {}},
      {optionalToken, "<r>x a</r>", {}},
      {optionalToken, "<r>a a</r>", {}},
  };
  for (const Row &row : rows) {
    xmlRelaxNGPtr schema = load(row.grammar);
    ASSERT_NE(schema, nullptr);
    xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
    auto [ret, sink] = check(v, row.instance);
    EXPECT_EQ(ret, row.codes.empty() ? 0 : 1) << row.instance;
    EXPECT_EQ(sink.codes, row.codes) << row.instance;
    xmlRelaxNGFreeValidCtxt(v);
    xmlRelaxNGFree(schema);
  }
}

// Interleave checks keep their children's positions from one check to the next, with more than the
// table is emptied at: the last check, after the others, is judged as alone.
TEST(RelaxNGValidate, ManyInterleaveChecksInOneDocumentJudgeAlike) {
  xmlRelaxNGPtr schema = load("<element name='r' " + kNs +
                              "><oneOrMore><element name='e'><interleave><element name='a'><empty/></element>"
                              "<element name='b'><empty/></element></interleave></element></oneOrMore></element>");
  ASSERT_NE(schema, nullptr);
  std::string many = "<r>";
  for (int i = 0; i < 40000; i++) many += "<e><b/><a/></e>";
  xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
  const std::pair<std::string, std::vector<std::pair<int, int>>> rows[] = {
      {many + "</r>", {}},
      {many + "<e><a/></e></r>", {{19, 22}, {19, 11}, {19, 25}}},
      {"<r><e><a/></e></r>", {{19, 22}, {19, 11}, {19, 25}}},
  };
  for (const auto &[instance, codes] : rows) {
    auto [ret, sink] = check(v, instance);
    EXPECT_EQ(ret, codes.empty() ? 0 : 1) << instance.size();
    EXPECT_EQ(sink.codes, codes) << instance.size();
  }
  xmlRelaxNGFreeValidCtxt(v);
  xmlRelaxNGFree(schema);
}

// The sibling links an interleave check rewrites are the caller's again afterwards, valid or not.
TEST(RelaxNGValidate, TheTreeIsLeftAsItWas) {
  xmlRelaxNGPtr schema = load("<element name='r' " + kNs +
                              "><interleave><zeroOrMore><element name='a'><empty/></element></zeroOrMore>"
                              "<element name='b'><text/></element></interleave></element>");
  ASSERT_NE(schema, nullptr);
  for (const char *text : {"<r><a/><b>t</b><a/><a/></r>", "<r><a/><b/><b/><a/></r>", "<r><a/><c/><b/></r>"}) {
    xmlDocPtr doc = xmlReadMemory(text, static_cast<int>(strlen(text)), nullptr, nullptr, 0);
    xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
    Sink sink;
    xmlRelaxNGSetValidStructuredErrors(v, collect, &sink);
    xmlRelaxNGValidateDoc(v, doc);
    xmlRelaxNGFreeValidCtxt(v);
    xmlChar *out = nullptr;
    int size = 0;
    xmlDocDumpMemory(doc, &out, &size);
    std::string dumped(reinterpret_cast<char *>(out), static_cast<size_t>(size));
    EXPECT_NE(dumped.find(text), std::string::npos) << dumped;
    xmlFree(out);
    // The last links too: every child's successor is the one after it.
    xmlNodePtr prev = nullptr;
    for (xmlNodePtr c = xmlDocGetRootElement(doc)->children; c != nullptr; c = c->next) {
      EXPECT_EQ(c->prev, prev);
      prev = c;
    }
    EXPECT_EQ(xmlDocGetRootElement(doc)->last, prev);
    xmlFreeDoc(doc);
  }
  xmlRelaxNGFree(schema);
}

TEST(RelaxNGValidate, IdsAreUniqueAndReferencesResolve) {
  const std::string grammar = "<element name='r' " + kNs + "><zeroOrMore><element name='e'><optional>" +
                              "<attribute name='id'><data type='ID' " + kXsd + "/></attribute></optional>" +
                              "<optional><attribute name='ref'><data type='IDREFS' " + kXsd +
                              "/></attribute></optional></element></zeroOrMore></element>";
  struct Row {
    const char *instance;
    int result;
    std::vector<std::pair<int, int>> codes;
  };
  const Row rows[] = {
      {"<r><e id='a'/><e id='b' ref='a b'/></r>", 0, {}},
      {"<r><e id='a'/><e id='a'/></r>", 1, {{19, 4}}},
      // The dangling reference is reported by the final ID/IDREF check.
      {"<r><e id='a' ref='a c'/></r>", 1, {}},
  };
  xmlRelaxNGPtr schema = load(grammar);
  ASSERT_NE(schema, nullptr);
  for (const Row &row : rows) {
    xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
    auto [ret, sink] = check(v, row.instance);
    EXPECT_EQ(ret, row.result) << row.instance;
    if (!row.codes.empty()) {
      EXPECT_EQ(sink.codes, row.codes) << row.instance;
      EXPECT_EQ(sink.messages, (std::vector<std::string>{"ID a redefined\n"})) << row.instance;
    }
    xmlRelaxNGFreeValidCtxt(v);
  }
  xmlRelaxNGFree(schema);
}

TEST(RelaxNGValidate, AReusedContextReportsLikeAFreshOne) {
  xmlRelaxNGPtr schema = load("<element name='a' " + kNs + "><element name='b'><empty/></element></element>");
  ASSERT_NE(schema, nullptr);
  xmlRelaxNGValidCtxtPtr reused = xmlRelaxNGNewValidCtxt(schema);
  auto first = check(reused, "<a><c/></a>");
  EXPECT_EQ(check(reused, "<a><b/></a>").first, 0);
  auto again = check(reused, "<a><c/></a>");
  EXPECT_EQ(again.second.messages, first.second.messages);
  EXPECT_EQ(again.second.messages, (std::vector<std::string>{"Did not expect element c there\n"}));
  xmlRelaxNGFreeValidCtxt(reused);
  xmlRelaxNGFree(schema);
}

// Walks with nothing left to take that changed nothing (attribute lists of elements without
// attributes, repetitions at the end of their content) are not made again in a context: after a
// shallow document it judges a deep one as a fresh context does, its walk going too deep
// included, and the shallow one alike after that.
TEST(RelaxNGValidate, WalksPassedOverInAReusedContextEndAsInAFreshOne) {
  xmlRelaxNGPtr schema = load("<grammar " + kNs +
                              "><start><ref name='n'/></start><define name='n'><element name='n'><optional>"
                              "<attribute name='k'/></optional><interleave><zeroOrMore><choice><ref name='n'/><text/>"
                              "</choice></zeroOrMore><optional><element name='m'><empty/></element></optional>"
                              "</interleave></element></define></grammar>");
  ASSERT_NE(schema, nullptr);
  auto nested = [](int levels) {
    xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar *>("1.0"));
    xmlNodePtr cur = xmlNewDocNode(doc, nullptr, reinterpret_cast<const xmlChar *>("n"), nullptr);
    xmlDocSetRootElement(doc, cur);
    for (int i = 1; i < levels; i++) cur = xmlNewChild(cur, nullptr, reinterpret_cast<const xmlChar *>("n"), nullptr);
    return doc;
  };
  auto judge = [](xmlRelaxNGValidCtxtPtr v, xmlDocPtr doc) {
    Sink sink;
    xmlRelaxNGSetValidStructuredErrors(v, collect, &sink);
    int ret = xmlRelaxNGValidateDoc(v, doc);
    return std::make_pair(ret, sink.codes);
  };
  xmlDocPtr shallow = nested(3), deep = nested(2000);
  xmlRelaxNGValidCtxtPtr fresh = xmlRelaxNGNewValidCtxt(schema);
  auto deepAlone = judge(fresh, deep);
  xmlRelaxNGFreeValidCtxt(fresh);
  EXPECT_GT(deepAlone.first, 0);
  ASSERT_FALSE(deepAlone.second.empty());
  EXPECT_EQ(deepAlone.second.front(), std::make_pair(19, 37));
  xmlRelaxNGValidCtxtPtr reused = xmlRelaxNGNewValidCtxt(schema);
  EXPECT_EQ(judge(reused, shallow), std::make_pair(0, std::vector<std::pair<int, int>>{}));
  EXPECT_EQ(judge(reused, deep), deepAlone);
  EXPECT_EQ(judge(reused, deep), deepAlone);
  EXPECT_EQ(judge(reused, shallow), std::make_pair(0, std::vector<std::pair<int, int>>{}));
  xmlRelaxNGFreeValidCtxt(reused);
  xmlFreeDoc(shallow);
  xmlFreeDoc(deep);
  xmlRelaxNGFree(schema);
}

// A choice met with nothing left to take ends the same way for every element: what it held back
// the first time is what it holds back again, in a later element or a later document.
TEST(RelaxNGValidate, ChoicesAtTheEndHoldBackTheSameErrors) {
  const std::string e = "<empty/></element>";
  xmlRelaxNGPtr schema = load(
      "<element name='r' " + kNs + "><oneOrMore><element name='x'><zeroOrMore><choice><group><element name='a'>" + e +
      "<element name='c'>" + e + "</group><group><element name='a'>" + e + "<element name='d'>" + e +
      "</group></choice></zeroOrMore><element name='b'>" + e + "</element></oneOrMore></element>");
  ASSERT_NE(schema, nullptr);
  const char *alone = "<r><x><a/><d/></x></r>";
  const char *later = "<r><x><a/><c/><b/></x><x/><x><a/><d/></x></r>";
  xmlRelaxNGValidCtxtPtr fresh = xmlRelaxNGNewValidCtxt(schema);
  auto first = check(fresh, alone);
  xmlRelaxNGFreeValidCtxt(fresh);
  EXPECT_EQ(
      first.second.messages,
      (std::vector<std::string>{"Expecting an element a, got nothing\n", "Expecting element b, got a\n",
                                "Expecting an element b, got nothing\n", "Element x failed to validate content\n"}));
  xmlRelaxNGValidCtxtPtr reused = xmlRelaxNGNewValidCtxt(schema);
  for (int round = 0; round < 2; round++) {
    EXPECT_EQ(check(reused, alone).second.messages, first.second.messages) << round;
    auto inLater = check(reused, later);
    EXPECT_EQ(inLater.first, 1);
    EXPECT_EQ(inLater.second.messages.back(), "Element x failed to validate content\n") << round;
  }
  xmlRelaxNGFreeValidCtxt(reused);
  xmlRelaxNGFree(schema);
}

TEST(RelaxNGValidate, AChoiceWithNothingLeftNamesTheElementItExpected) {
  // Branches that start alike are not routed by the next child; with none left, each needs one.
  // (An element of any name keeps the content from being compiled.)
  const std::string e = "<empty/></element>";
  const std::string ac = "<group><element name='a'>" + e + "<element name='c'>" + e + "</group>";
  const std::string ad = "<group><element name='a'>" + e + "<element name='d'>" + e + "</group>";
  const std::string xac = "<group><optional><element name='x'>" + e + "</optional><element name='a'>" + e +
                          "<element name='c'>" + e + "</group>";
  const std::string failed = "Element r failed to validate content\n";
  const struct {
    std::string content;
    const char *instance;
    std::vector<std::string> messages;
  } cases[] = {
      {"<choice>" + ac + ad + "</choice>", "<r/>", {"Expecting an element a, got nothing\n", failed}},
      {"<oneOrMore><choice>" + ac + ad + "</choice></oneOrMore>",
       "<r/>",
       {"Expecting an element a, got nothing\n", failed}},
      {"<choice><choice>" + ad + ac + "</choice>" + ac + "</choice>",
       "<r/>",
       {"Expecting an element a, got nothing\n", failed}},
      {"<choice>" + xac + ad + "</choice>", "<r/>", {"Expecting an element a, got nothing\n", failed}},
      {"<choice><element name='b'>" + e + "<group><element name='c'>" + e + "<element name='d'>" + e +
           "</group></choice><optional><element><anyName/>" + e + "</optional>",
       "<r/>",
       {"Expecting an element b, got nothing\n", failed}},
      {"<choice>" + ac + ad + "</choice>", "<r><b/></r>", {"Did not expect element b there\n", failed}},
      {"<choice>" + ac + ad + "</choice>", "<r><a/><d/></r>", {}},
  };
  for (const auto &c : cases) {
    xmlRelaxNGPtr schema = load("<element name='r' " + kNs + ">" + c.content + "</element>");
    ASSERT_NE(schema, nullptr) << c.content;
    xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
    auto result = check(v, c.instance);
    EXPECT_EQ(result.first, c.messages.empty() ? 0 : 1) << c.content << " " << c.instance;
    EXPECT_EQ(result.second.messages, c.messages) << c.content << " " << c.instance;
    xmlRelaxNGFreeValidCtxt(v);
    xmlRelaxNGFree(schema);
  }
}

TEST(RelaxNGValidate, ContentEndingEarlyNamesTheElementExpectedNext) {
  // Each content is matched as an automaton, and again walked as written when an element of any
  // name after it keeps it from being compiled: both name the element the content needed next
  // (the walk adds that the content failed).
  const std::string e = "<empty/></element>";
  const std::string x = "<element name='x'>" + e;
  const std::string failed = "Element r failed to validate content\n";
  const struct {
    std::string content;
    const char *instance;
    std::vector<std::string> messages;
  } cases[] = {
      {x + "<element name='y'>" + e, "<r><x/></r>", {"Expecting an element y, got nothing\n", failed}},
      {x + "<choice><element name='y'>" + e + "<element name='z'>" + e + "</choice>",
       "<r><x/></r>",
       {"Expecting an element y, got nothing\n", failed}},
      {"<oneOrMore>" + x + "</oneOrMore>", "<r/>", {"Expecting an element x, got nothing\n", failed}},
      {x + "<element name='y' ns='urn:n'>" + e, "<r><x/></r>", {"Expecting an element y, got nothing\n", failed}},
      // Optional elements before the one needed are passed over.
      {"<optional>" + x + "</optional><oneOrMore><element name='y'>" + e + "</oneOrMore><element name='z'>" + e,
       "<r/>",
       {"Expecting an element y, got nothing\n", failed}},
      {"<optional>" + x + "</optional><oneOrMore><choice><element name='y'>" + e + "<element name='z'>" + e +
           "</choice></oneOrMore>",
       "<r/>",
       {"Expecting an element y, got nothing\n", failed}},
      {x + "<element name='y'>" + e, "<r><x/><y/></r>", {}},
  };
  for (const auto &c : cases) {
    for (const std::string &tail : {std::string(), "<optional><element><anyName/>" + e + "</optional>"}) {
      std::vector<std::string> messages = c.messages;
      if (tail.empty() && !messages.empty()) messages.pop_back();
      xmlRelaxNGPtr schema = load("<element name='r' " + kNs + ">" + c.content + tail + "</element>");
      ASSERT_NE(schema, nullptr) << c.content;
      xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
      auto result = check(v, c.instance);
      EXPECT_EQ(result.first, messages.empty() ? 0 : 1) << c.content << tail << " " << c.instance;
      EXPECT_EQ(result.second.messages, messages) << c.content << tail << " " << c.instance;
      xmlRelaxNGFreeValidCtxt(v);
      xmlRelaxNGFree(schema);
    }
  }
}

TEST(RelaxNGValidate, ANotAllowedBranchAddsNoFault) {
  // Reached through a reference it stays a branch; with no child left the next one names what is
  // missing.
  const std::string e = "<empty/></element>";
  xmlRelaxNGPtr schema = load("<grammar " + kNs +
                              "><start><element name='r'><choice><ref name='ext'/><group>"
                              "<element name='a'>" +
                              e + "<element name='c'>" + e +
                              "</group><group><element "
                              "name='a'>" +
                              e + "<element name='d'>" + e +
                              "</group></choice><optional><element>"
                              "<nsName ns='urn:x'/>" +
                              e +
                              "</optional></element></start><define name='ext'>"
                              "<notAllowed/></define></grammar>");
  ASSERT_NE(schema, nullptr);
  xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
  auto result = check(v, "<r/>");
  EXPECT_EQ(result.first, 1);
  EXPECT_EQ(result.second.messages, (std::vector<std::string>{"Expecting an element a, got nothing\n",
                                                              "Element r failed to validate content\n"}));
  EXPECT_EQ(check(v, "<r><a/><d/></r>").first, 0);
  xmlRelaxNGFreeValidCtxt(v);
  xmlRelaxNGFree(schema);
}

TEST(RelaxNGValidate, ChoiceBranchesThatRefuseTheChildHoldBackTheirFaults) {
  // The attribute branch leaves the choice without triage, so every branch is tried on each child.
  const std::string e = "<empty/></element>";
  xmlRelaxNGPtr schema = load("<element name='r' " + kNs + "><zeroOrMore><choice><element name='a'>" + e +
                              "<choice><element name='b'>" + e + "<element name='d'>" + e +
                              "</choice><attribute name='x'/></choice></zeroOrMore><optional><element><nsName "
                              "ns='urn:x'/>" +
                              e + "</optional></element>");
  ASSERT_NE(schema, nullptr);
  const struct {
    const char *instance;
    std::vector<std::string> messages;
  } cases[] = {
      {"<r x='1'><a/><b/></r>", {}},
      {"<r><c/></r>",
       {"Expecting element a, got c\n", "Did not expect element c there\n", "Element r has extra content: c\n"}},
      {"<r><b/><e/></r>",
       {"Expecting element a, got e\n", "Did not expect element e there\n", "Element r has extra content: b\n"}},
      {"<r><a/>text</r>",
       {"Expecting an element got text\n", "Did not expect element text there\n", "Element r has extra content: a\n"}},
  };
  for (const auto &c : cases) {
    xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
    auto result = check(v, c.instance);
    EXPECT_EQ(result.first, c.messages.empty() ? 0 : 1) << c.instance;
    EXPECT_EQ(result.second.messages, c.messages) << c.instance;
    xmlRelaxNGFreeValidCtxt(v);
  }
  xmlRelaxNGFree(schema);
}

// Each case: a grammar, an instance and the messages its validation gives, in order.
struct MessageCase {
  std::string grammar;
  const char *instance;
  std::vector<std::string> messages;
};

void expectMessages(const MessageCase &c) {
  xmlRelaxNGPtr schema = load(c.grammar);
  ASSERT_NE(schema, nullptr);
  xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
  auto result = check(v, c.instance);
  EXPECT_EQ(result.first, c.messages.empty() ? 0 : 1) << c.instance;
  EXPECT_EQ(result.second.messages, c.messages) << c.instance;
  xmlRelaxNGFreeValidCtxt(v);
  xmlRelaxNGFree(schema);
}

TEST(RelaxNGValidate, ABranchThatTakesTheChildAndFailsLeavesTheOthersRefusing) {
  // The attribute branch keeps the choice from being routed; the branch of the child's name comes
  // first, and when it fails the branch after it still says why it refuses the child.
  const std::string e = "<empty/></element>";
  const std::string grammar = "<element name='r' " + kNs + "><zeroOrMore><choice><element name='a'><element name='z'>" +
                              e + "</element><element name='b'>" + e +
                              "<attribute name='x'/></choice></zeroOrMore></element>";
  const MessageCase cases[] = {
      {grammar, "<r><a><z/></a><b/></r>", {}},
      {grammar,
       "<r><b/><a><y/></a></r>",
       {"Did not expect element y there\n", "Expecting element b, got a\n", "Element r has extra content: b\n"}},
  };
  for (const auto &c : cases) expectMessages(c);
}

TEST(RelaxNGValidate, ChoicesLeadingToOneChoiceReportAsTheirWalk) {
  const std::string e = "<empty/></element>";
  const std::string grammar =
      "<grammar " + kNs +
      "><start><element name='r'><zeroOrMore><ref name='c1'/></zeroOrMore></element></start><define "
      "name='c1'><choice><text/><ref name='c2'/></choice></define><define name='c2'><choice><element name='a'>" +
      e + "<ref name='c3'/></choice></define><define name='c3'><choice><element name='b'><element name='z'>" + e +
      "</element><element name='c'>" + e + "</choice></define></grammar>";
  const MessageCase cases[] = {
      {grammar, "<r>t<a/><b><z/></b><c/></r>", {}},
      {grammar, "<r><b><z/></b><d/></r>", {"Did not expect element d there\n"}},
  };
  for (const auto &c : cases) expectMessages(c);
}

TEST(RelaxNGValidate, OptionalAttributesOfAnInterleaveAreTakenOnEveryWay) {
  const std::string grammar = "<element name='r' " + kNs +
                              "><interleave><optional><attribute name='x'/></optional><optional><attribute "
                              "name='y'/></optional><optional><attribute name='w'/></optional></interleave><element "
                              "name='t'><empty/></element></element>";
  const MessageCase cases[] = {
      {grammar, "<r x='1' y='2'><t/></r>", {}},
      {grammar, "<r w='0' y='2'><t/></r>", {}},
      {grammar, "<r x='1' y='2' z='3'><t/></r>", {"Invalid attribute z for element r\n"}},
  };
  for (const auto &c : cases) expectMessages(c);
}

TEST(RelaxNGValidate, ReferencesInACycleNoWalkReachesLoad) {
  // Loading ends, and the instance is judged on the patterns the start reaches.
  xmlRelaxNGPtr schema = load("<grammar " + kNs +
                              "><start><element name='a'><empty/></element></start><define name='p'><ref "
                              "name='q'/></define><define name='q'><ref name='p'/></define></grammar>");
  ASSERT_NE(schema, nullptr);
  xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
  EXPECT_EQ(check(v, "<a/>").first, 0);
  EXPECT_EQ(check(v, "<b/>").first, 1);
  xmlRelaxNGFreeValidCtxt(v);
  xmlRelaxNGFree(schema);
}

TEST(RelaxNGValidate, AFaultDeepInMixedContentIsReportedWhereItIs) {
  // Text passes in mixed content; the faults of the elements inside stay held back with their
  // alternatives, and are shown with the failure of the element the model reports.
  xmlRelaxNGPtr schema = load("<element name='r' " + kNs +
                              "><zeroOrMore><element name='p'><mixed><zeroOrMore><element name='em'><mixed>"
                              "<zeroOrMore><element name='b'><text/></element></zeroOrMore></mixed></element>"
                              "</zeroOrMore></mixed></element></zeroOrMore></element>");
  ASSERT_NE(schema, nullptr);
  const struct {
    const char *instance;
    std::vector<std::string> messages;
  } cases[] = {
      {"<r><p>a <em>x<b>y</b></em> b</p></r>", {}},
      {"<r><p>a <em>x<bogus/></em> b</p></r>",
       {"Element em has extra content: bogus\n", "Element p has extra content: em\n"}},
      {"<r><p>a <em>x<b><bogus/></b></em> b</p></r>",
       {"Element b has extra content: bogus\n", "Element em has extra content: b\n",
        "Element p has extra content: em\n"}},
      {"<r><p>a <bogus/> b</p></r>", {"Element p has extra content: bogus\n"}},
  };
  for (const auto &c : cases) {
    xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
    auto result = check(v, c.instance);
    EXPECT_EQ(result.first, c.messages.empty() ? 0 : 1) << c.instance;
    EXPECT_EQ(result.second.messages, c.messages) << c.instance;
    xmlRelaxNGFreeValidCtxt(v);
  }
  xmlRelaxNGFree(schema);
}

TEST(RelaxNGValidate, OneDocumentValidatesAgain) {
  // Its ID attribute is checked on every run, and by each alternative that reaches it: the verdict stays.
  xmlRelaxNGPtr schema = load(
      "<element name='a' " + kNs + " " + kXsd +
      "><choice><group><attribute name='id'><data type='ID'/></attribute><element name='b'><empty/></element>"
      "</group><group><attribute name='id'><data type='ID'/></attribute><element name='c'><empty/></element>"
      "</group></choice></element>");
  ASSERT_NE(schema, nullptr);
  std::string text = "<a id='x1'><c/></a>";
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0);
  xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
  EXPECT_EQ(xmlRelaxNGValidateDoc(v, doc), 0);
  EXPECT_EQ(xmlRelaxNGValidateDoc(v, doc), 0);
  xmlRelaxNGFreeValidCtxt(v);
  xmlFreeDoc(doc);
  xmlRelaxNGFree(schema);
}

TEST(RelaxNGValidate, MissingArgumentsAnswerMinusOne) {
  EXPECT_EQ(xmlRelaxNGValidateDoc(nullptr, nullptr), -1);
  xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(nullptr);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(xmlRelaxNGValidateDoc(v, nullptr), -1);
  EXPECT_EQ(xmlRelaxNGGetValidErrors(nullptr, nullptr, nullptr, nullptr), -1);
  xmlRelaxNGFreeValidCtxt(v);
  xmlRelaxNGFreeValidCtxt(nullptr);
}

TEST(RelaxNGValidate, DeepInstancesGiveAnError) {
  xmlRelaxNGPtr schema = load("<grammar " + kNs +
                              "><start><ref name='n'/></start><define name='n'><element "
                              "name='n'><optional><ref name='n'/></optional></element></define></grammar>");
  ASSERT_NE(schema, nullptr);
  // Built through the tree API, 100,000 levels deep.
  xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar *>("1.0"));
  xmlNodePtr cur = xmlNewDocNode(doc, nullptr, reinterpret_cast<const xmlChar *>("n"), nullptr);
  xmlDocSetRootElement(doc, cur);
  for (int i = 0; i < 100000; i++) cur = xmlNewChild(cur, nullptr, reinterpret_cast<const xmlChar *>("n"), nullptr);
  xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
  Sink sink;
  xmlRelaxNGSetValidStructuredErrors(v, collect, &sink);
  EXPECT_GT(xmlRelaxNGValidateDoc(v, doc), 0);
  ASSERT_FALSE(sink.codes.empty());
  EXPECT_EQ(sink.codes.front(), std::make_pair(19, 37));
  xmlRelaxNGFreeValidCtxt(v);
  xmlFreeDoc(doc);
  xmlRelaxNGFree(schema);
}

}  // namespace

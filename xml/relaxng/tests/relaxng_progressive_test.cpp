// Progressive validation: the calls a streaming reader makes, driven over parsed documents by the
// calling protocol, with the answer of every call and the codes of the errors shown; and the
// reader's own RELAX NG set-up.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "alloc_hook.h"
#include "quorle/parser.h"
#include "quorle/relaxng.h"
#include "quorle/tree.h"
#include "quorle/xmlreader.h"

namespace {

const std::string kNs = "xmlns='http://relaxng.org/ns/structure/1.0'";
const std::string kXsd = "datatypeLibrary='http://www.w3.org/2001/XMLSchema-datatypes'";

struct Seen {
  std::vector<int> codes;
  std::vector<std::string> firstArgs;
};

void collect(void *data, xmlErrorPtr e) {
  auto *seen = static_cast<Seen *>(data);
  seen->codes.push_back(e->code);
  seen->firstArgs.push_back(e->str1 != nullptr ? e->str1 : "");
}

xmlRelaxNGPtr load(const std::string &grammar) {
  xmlRelaxNGParserCtxtPtr ctxt = xmlRelaxNGNewMemParserCtxt(grammar.data(), static_cast<int>(grammar.size()));
  xmlRelaxNGPtr schema = xmlRelaxNGParse(ctxt);
  xmlRelaxNGFreeParserCtxt(ctxt);
  EXPECT_NE(schema, nullptr) << grammar;
  return schema;
}

// Walks an element as a reader would: its start, then (unless it is handed over whole) its text
// runs and children, then its end. Each answer is written as a letter and the answer: S start,
// W whole, T text, E end.
void drive(xmlRelaxNGValidCtxtPtr v, xmlDocPtr doc, xmlNodePtr element, std::string *calls) {
  int ret = xmlRelaxNGValidatePushElement(v, doc, element);
  if (ret == 0) {
    *calls += "W" + std::to_string(xmlRelaxNGValidateFullElement(v, doc, element)) + " ";
    return;
  }
  *calls += "S" + std::to_string(ret) + " ";
  for (xmlNodePtr c = element->children; c != nullptr; c = c->next) {
    if (c->type == XML_TEXT_NODE) *calls += "T" + std::to_string(xmlRelaxNGValidatePushCData(v, c->content, 0)) + " ";
    if (c->type == XML_ELEMENT_NODE) drive(v, doc, c, calls);
  }
  *calls += "E" + std::to_string(xmlRelaxNGValidatePopElement(v, doc, element)) + " ";
}

struct Case {
  std::string grammar;
  std::string instance;
  std::string calls;
  std::vector<int> codes;
  std::vector<std::string> firstArgs = {};  // checked when given
};

TEST(RelaxNGProgressive, CallsAnswerByTheProtocol) {
  const std::string ab = "<element name='a' " + kNs + "><element name='b'><empty/></element></element>";
  const std::vector<Case> cases = {
      {ab, "<a><b/></a>", "S1 S1 E1 E1 ", {}},
      // White space is accepted where no text is; other text gives 39 naming the element it is in.
      {ab, "<a> <b/>\n</a>", "S1 T1 S1 E1 T1 E1 ", {}},
      {ab, "<a>x<b/></a>", "S1 T-1 S1 E1 E1 ", {39}, {"a"}},
      // An end while a child is still expected.
      {ab, "<a></a>", "S1 E-1 ", {22}, {"b"}},
      // An unknown child is reported once; what is inside it is passed over, the rest judged.
      {ab, "<a><c><d/>t</c><b/></a>", "S1 S-1 S1 E1 T1 E1 S1 E1 E1 ", {38}, {"c"}},
      // A missing required attribute is reported at the start.
      {"<element name='a' " + kNs + "><attribute name='id'/><text/></element>", "<a>t</a>", "S-1 T1 E1 ", {24}},
      // Content judged from its whole text is handed over whole.
      {"<element name='a' " + kNs + "><element name='n'><data type='int' " + kXsd + "/></element></element>",
       "<a><n>12</n></a>",
       "S1 W1 E1 ",
       {}},
      {"<element name='a' " + kNs + "><element name='n'><data type='int' " + kXsd + "/></element></element>",
       "<a><n>x</n></a>",
       "S1 W-1 E1 ",
       {}},
      // The document element itself may be whole: the first start answers 0.
      {"<element name='n' " + kNs + "><list><value>a</value><value>b</value></list></element>",
       "<n>a b</n>",
       "W1 ",
       {}},
      // Content of plain-named elements has a model; an attribute among the alternatives, two
      // alternatives starting with one name, or an element named by a class, leave it without.
      {"<element name='a' " + kNs +
           "><element name='x'><empty/></element><element name='y'><empty/></element>"
           "</element>",
       "<a><x/><y/></a>",
       "S1 S1 E1 S1 E1 E1 ",
       {}},
      {"<element name='a' " + kNs +
           "><choice><attribute name='n'/><element name='y'><empty/></element></choice>"
           "</element>",
       "<a><y/></a>",
       "W1 ",
       {}},
      {"<element name='a' " + kNs +
           "><choice><group><element name='x'><empty/></element><element name='y'><empty/></element></group>"
           "<element name='x'><text/></element></choice></element>",
       "<a><x/><y/></a>",
       "W1 ",
       {}},
      {"<element name='a' " + kNs + "><element><anyName/><empty/></element></element>", "<a><q/></a>", "W1 ", {}},
      // An optional of two references: both elements, or none.
      {"<grammar " + kNs +
           "><start><element name='r'><optional><ref name='a'/><ref name='b'/></optional></element></start>"
           "<define name='a'><element name='a'><empty/></element></define><define name='b'><element name='b'>"
           "<empty/></element></define></grammar>",
       "<r><a/><b/></r>",
       "S1 S1 E1 S1 E1 E1 ",
       {}},
      {"<grammar " + kNs +
           "><start><element name='r'><optional><ref name='a'/><ref name='b'/></optional></element></start>"
           "<define name='a'><element name='a'><empty/></element></define><define name='b'><element name='b'>"
           "<empty/></element></define></grammar>",
       "<r/>",
       "S1 E1 ",
       {}},
      {"<grammar " + kNs +
           "><start><element name='r'><optional><ref name='a'/><ref name='b'/></optional></element></start>"
           "<define name='a'><element name='a'><empty/></element></define><define name='b'><element name='b'>"
           "<empty/></element></define></grammar>",
       "<r><a/></r>",
       "S1 S1 E1 E-1 ",
       {22},
       {"b"}},
      // Content holding an interleave is handed over whole: b before a is accepted, a second a is not.
      {"<element name='r' " + kNs +
           "><interleave><element name='a'><empty/></element><element name='b'>"
           "<empty/></element></interleave></element>",
       "<r><b/><a/></r>",
       "W1 ",
       {}},
      {"<element name='r' " + kNs +
           "><interleave><element name='a'><empty/></element><element name='b'>"
           "<empty/></element></interleave></element>",
       "<r><a/><a/><b/></r>",
       "W-1 ",
       {}},
  };
  for (const Case &c : cases) {
    xmlRelaxNGPtr schema = load(c.grammar);
    ASSERT_NE(schema, nullptr);
    xmlDocPtr doc = xmlReadMemory(c.instance.data(), static_cast<int>(c.instance.size()), nullptr, nullptr, 0);
    ASSERT_NE(doc, nullptr);
    xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
    Seen seen;
    xmlRelaxNGSetValidStructuredErrors(v, collect, &seen);
    std::string calls;
    drive(v, doc, xmlDocGetRootElement(doc), &calls);
    EXPECT_EQ(calls, c.calls) << c.instance;
    // A whole element refused is reported by the tree validator's own codes.
    if (c.calls.find("W-1") == std::string::npos) {
      EXPECT_EQ(seen.codes, c.codes) << c.instance;
    }
    if (!c.firstArgs.empty()) {
      EXPECT_EQ(seen.firstArgs, c.firstArgs) << c.instance;
    }
    xmlRelaxNGFreeValidCtxt(v);
    xmlFreeDoc(doc);
    xmlRelaxNGFree(schema);
  }
}

// One context validates documents one after another, a refused one between valid ones.
TEST(RelaxNGProgressive, AContextValidatesDocumentsInTurn) {
  xmlRelaxNGPtr schema = load("<element name='a' " + kNs + "><element name='b'><empty/></element></element>");
  xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
  Seen seen;
  xmlRelaxNGSetValidStructuredErrors(v, collect, &seen);
  for (const char *text : {"<a><b/></a>", "<a/>", "<a><b/></a>"}) {
    xmlDocPtr doc = xmlReadMemory(text, static_cast<int>(strlen(text)), nullptr, nullptr, 0);
    std::string calls;
    drive(v, doc, xmlDocGetRootElement(doc), &calls);
    EXPECT_EQ(calls, std::string(text) == "<a/>" ? "S1 E-1 " : "S1 S1 E1 E1 ") << text;
    xmlFreeDoc(doc);
  }
  EXPECT_EQ(seen.codes, std::vector<int>{XML_RELAXNG_ERR_NOELEM});
  xmlRelaxNGFreeValidCtxt(v);
  xmlRelaxNGFree(schema);
}

TEST(RelaxNGProgressive, MissingArgumentsAreRefused) {
  xmlRelaxNGPtr schema = load("<element name='a' " + kNs + "><empty/></element>");
  xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
  xmlDocPtr doc = xmlReadMemory("<a/>", 4, nullptr, nullptr, 0);
  xmlNodePtr a = xmlDocGetRootElement(doc);
  EXPECT_EQ(xmlRelaxNGValidatePushElement(nullptr, doc, a), -1);
  EXPECT_EQ(xmlRelaxNGValidatePushElement(v, doc, nullptr), -1);
  // Nothing open yet: no text, no end, and no element handed over whole.
  EXPECT_EQ(xmlRelaxNGValidatePushCData(v, reinterpret_cast<const xmlChar *>("x"), 1), -1);
  EXPECT_EQ(xmlRelaxNGValidatePopElement(v, doc, a), -1);
  EXPECT_EQ(xmlRelaxNGValidateFullElement(v, doc, a), -1);
  EXPECT_EQ(xmlRelaxNGValidatePushCData(v, nullptr, 0), -1);
  xmlRelaxNGFreeValidCtxt(v);
  xmlFreeDoc(doc);
  xmlRelaxNGFree(schema);
}

// Elements pushed 100,000 deep validate without the machine stack growing with the depth: the
// pattern carries the open elements as a chain that no step walks.
TEST(RelaxNGProgressive, HostileNestingEnds) {
  xmlRelaxNGPtr schema = load("<grammar " + kNs +
                              "><start><ref name='n'/></start><define name='n'><element name='n'>"
                              "<optional><ref name='n'/></optional></element></define></grammar>");
  ASSERT_NE(schema, nullptr);
  xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar *>("1.0"));
  xmlNodePtr n = xmlNewDocNode(doc, nullptr, reinterpret_cast<const xmlChar *>("n"), nullptr);
  xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
  Seen seen;
  xmlRelaxNGSetValidStructuredErrors(v, collect, &seen);
  constexpr int kDepth = 100000;
  int refused = 0;
  for (int i = 0; i < kDepth; i++) refused += xmlRelaxNGValidatePushElement(v, doc, n) != 1;
  for (int i = 0; i < kDepth; i++) refused += xmlRelaxNGValidatePopElement(v, doc, n) != 1;
  EXPECT_EQ(refused, 0);
  EXPECT_TRUE(seen.codes.empty());
  xmlRelaxNGFreeValidCtxt(v);
  xmlFreeNode(n);
  xmlFreeDoc(doc);
  xmlRelaxNGFree(schema);
}

// The reader validates while reading and reports through its own handler.
TEST(RelaxNGProgressive, TheReaderValidates) {
  const std::string grammar = "<element name='a' " + kNs + "><oneOrMore><element name='b'><data type='int' " + kXsd +
                              "/></element></oneOrMore></element>";
  struct Row {
    const char *instance;
    int valid;
    std::vector<int> codes;
  };
  const Row rows[] = {
      {"<a><b>1</b><b> 2 </b></a>", 1, {}},
      {"<a><b>x</b></a>", 0, {}},
      {"<a>t<b>1</b></a>", 0, {39}},
      {"<a/>", 0, {22}},
  };
  xmlRelaxNGPtr schema = load(grammar);
  for (const Row &row : rows) {
    xmlTextReaderPtr reader = xmlReaderForMemory(row.instance, static_cast<int>(strlen(row.instance)), nullptr, nullptr,
                                                 0);
    Seen seen;
    xmlTextReaderSetStructuredErrorHandler(reader, collect, &seen);
    ASSERT_EQ(xmlTextReaderRelaxNGSetSchema(reader, schema), 0);
    int ret;
    while ((ret = xmlTextReaderRead(reader)) == 1) {
    }
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(xmlTextReaderIsValid(reader), row.valid) << row.instance;
    if (!row.codes.empty()) {
      EXPECT_EQ(seen.codes, row.codes) << row.instance;
    }
    // Validation is set up before the first read only.
    EXPECT_EQ(xmlTextReaderRelaxNGSetSchema(reader, schema), -1);
    xmlFreeTextReader(reader);
  }
  xmlRelaxNGFree(schema);
}

// The reader's verdict is the tree validator's, also where an element is handed over whole.
TEST(RelaxNGProgressive, TheReaderJudgesAsTheTreeDoes) {
  const std::string sameName = "<choice " + kNs +
                               "><element name='foo'><element name='bar'><empty/></element></element>"
                               "<element name='foo'><element name='baz'><empty/></element></element></choice>";
  const std::string mixed = "<element name='p' " + kNs +
                            "><mixed><zeroOrMore><choice><element name='b'><text/></element><element name='i'>"
                            "<empty/></element></choice></zeroOrMore></mixed></element>";
  struct Row {
    const std::string &grammar;
    const char *instance;
    int valid;
  };
  const Row rows[] = {
      {sameName, "<foo><bar/></foo>", 1},  {sameName, "<foo><baz/></foo>", 1}, {sameName, "<foo/>", 0},
      {mixed, "<p>a<b>x</b><i/>c</p>", 1}, {mixed, "<p><b><i/></b></p>", 0},
  };
  for (const Row &row : rows) {
    xmlRelaxNGPtr schema = load(row.grammar);
    ASSERT_NE(schema, nullptr);
    xmlTextReaderPtr reader = xmlReaderForMemory(row.instance, static_cast<int>(strlen(row.instance)), nullptr, nullptr,
                                                 0);
    Seen seen;
    xmlTextReaderSetStructuredErrorHandler(reader, collect, &seen);
    ASSERT_EQ(xmlTextReaderRelaxNGSetSchema(reader, schema), 0);
    while (xmlTextReaderRead(reader) == 1) {
    }
    EXPECT_EQ(xmlTextReaderIsValid(reader), row.valid) << row.instance;
    xmlFreeTextReader(reader);
    xmlDocPtr doc = xmlReadMemory(row.instance, static_cast<int>(strlen(row.instance)), nullptr, nullptr, 0);
    xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
    xmlRelaxNGSetValidStructuredErrors(v, collect, &seen);
    EXPECT_EQ(xmlRelaxNGValidateDoc(v, doc), row.valid ? 0 : 1) << row.instance;
    xmlRelaxNGFreeValidCtxt(v);
    xmlFreeDoc(doc);
    xmlRelaxNGFree(schema);
  }
}

// Every fault of a document with several, by tree and through the reader: the same messages, each
// once, at the lines of the nodes that fail, and a missing attribute named.
TEST(RelaxNGProgressive, TheReaderReportsEachFaultOnceWhereTheTreeDoes) {
  // `glob` has compiled content, `pair` (an interleave) is validated whole.
  const std::string grammar = "<element name='list' " + kNs + " " + kXsd +
                              "><oneOrMore><choice><element name='glob'><attribute name='name'><data type='NCName'/>"
                              "</attribute><optional><attribute name='n'><data type='integer'/></attribute></optional>"
                              "<optional><element name='note'><text/></element></optional></element>"
                              "<element name='pair'><attribute name='name'/><interleave><element name='one'><empty/>"
                              "</element><element name='two'><empty/></element></interleave></element></choice>"
                              "</oneOrMore><optional><element name='end'><empty/></element></optional></element>";
  const std::string instance =
      "<list>\n"
      "  <glob name='a'/>\n"
      "  <glob/>\n"
      "  <glob name='b c'/>\n"
      "  <glob name='c' n='x'/>\n"
      "  <glob name='d'><note>t</note>\n"
      "    <note>u</note></glob>\n"
      "  <glob name='e'>text</glob>\n"
      "  <glob name='f'><note/></glob>\n"
      "  <pair><one/><two/></pair>\n"
      "  <pair name='g'><one/></pair>\n"
      "  <other/>\n"
      "</list>\n";
  const std::vector<std::string> expected = {
      "3: Element glob failed to validate attributes: expecting attribute name\n",
      "4: Type NCName doesn't allow value 'b c'\n",
      "4: Invalid attribute name for element glob\n",
      "4: Element glob failed to validate attributes\n",
      "5: Invalid attribute n for element glob\n",
      "7: Did not expect element note there\n",
      "8: Did not expect text in element glob content\n",
      "10: Element pair failed to validate attributes: expecting attribute name\n",
      "11: Expecting an element two, got nothing\n",
      "11: Invalid sequence in interleave\n",
      "11: Element pair failed to validate content\n",
      "12: Did not expect element other there\n",
  };
  auto note = [](void *data, xmlErrorPtr e) {
    static_cast<std::vector<std::string> *>(data)->push_back(std::to_string(e->line) + ": " +
                                                             (e->message != nullptr ? e->message : ""));
  };
  xmlRelaxNGPtr schema = load(grammar);
  ASSERT_NE(schema, nullptr);
  std::vector<std::string> byTree, byReader;
  xmlDocPtr doc = xmlReadMemory(instance.data(), static_cast<int>(instance.size()), nullptr, nullptr, 0);
  xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
  xmlRelaxNGSetValidStructuredErrors(v, note, &byTree);
  EXPECT_EQ(xmlRelaxNGValidateDoc(v, doc), 1);
  xmlRelaxNGFreeValidCtxt(v);
  xmlFreeDoc(doc);
  xmlTextReaderPtr reader = xmlReaderForMemory(instance.data(), static_cast<int>(instance.size()), nullptr, nullptr, 0);
  xmlTextReaderSetStructuredErrorHandler(reader, note, &byReader);
  ASSERT_EQ(xmlTextReaderRelaxNGSetSchema(reader, schema), 0);
  while (xmlTextReaderRead(reader) == 1) {
  }
  EXPECT_EQ(xmlTextReaderIsValid(reader), 0);
  xmlFreeTextReader(reader);
  EXPECT_EQ(byTree, expected);
  EXPECT_EQ(byReader, expected);
  xmlRelaxNGFree(schema);
}

TEST(RelaxNGProgressive, TheReaderLoadsAGrammarFile) {
  std::string dir = ::testing::TempDir();
  std::string file = dir + "/reader-grammar.rng";
  std::string grammar = "<element name='a' " + kNs + "><text/></element>";
  FILE *out = fopen(file.c_str(), "w");
  ASSERT_NE(out, nullptr);
  fputs(grammar.c_str(), out);
  fclose(out);
  xmlTextReaderPtr reader = xmlReaderForMemory("<a>t</a>", 8, nullptr, nullptr, 0);
  Seen seen;
  xmlTextReaderSetStructuredErrorHandler(reader, collect, &seen);
  EXPECT_EQ(xmlTextReaderRelaxNGValidate(reader, (dir + "/missing.rng").c_str()), -1);
  ASSERT_EQ(xmlTextReaderRelaxNGValidate(reader, file.c_str()), 0);
  while (xmlTextReaderRead(reader) == 1) {
  }
  EXPECT_EQ(xmlTextReaderIsValid(reader), 1);
  // The missing file was reported through the reader's handler.
  EXPECT_FALSE(seen.codes.empty());
  xmlFreeTextReader(reader);
  remove(file.c_str());
}

// Walks an element by the protocol as drive() does, without keeping the answers.
void walk(xmlRelaxNGValidCtxtPtr v, xmlDocPtr doc, xmlNodePtr element) {
  if (xmlRelaxNGValidatePushElement(v, doc, element) == 0) {
    xmlRelaxNGValidateFullElement(v, doc, element);
    return;
  }
  for (xmlNodePtr c = element->children; c != nullptr; c = c->next) {
    if (c->type == XML_TEXT_NODE) xmlRelaxNGValidatePushCData(v, c->content, 0);
    if (c->type == XML_ELEMENT_NODE) walk(v, doc, c);
  }
  xmlRelaxNGValidatePopElement(v, doc, element);
}

TEST(RelaxNGProgressive, AfterWarmUpElementsWithCompiledContentAllocateNothing) {
  // Nested sections: every element's content is compiled, one model met at several depths.
  xmlRelaxNGPtr schema = load("<grammar " + kNs +
                              "><start><element name='r'><zeroOrMore><ref name='s'/></zeroOrMore></element></start>"
                              "<define name='s'><element name='s'><element name='t'><text/></element><zeroOrMore>"
                              "<choice><ref name='s'/><element name='p'><text/></element></choice></zeroOrMore>"
                              "</element></define></grammar>");
  ASSERT_NE(schema, nullptr);
  auto sections = [](int n) {
    std::string text = "<r>";
    for (int i = 0; i < n; i++) text += "<s><t>a</t><p>b</p><s><t>c</t><s><t>d</t></s><p>e</p></s></s>";
    text += "</r>";
    return xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0);
  };
  xmlDocPtr few = sections(10);
  xmlDocPtr many = sections(300);
  ASSERT_NE(few, nullptr);
  ASSERT_NE(many, nullptr);
  xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
  ASSERT_EQ(xmlRelaxNGValidateDoc(v, many), 0);
  walk(v, many, xmlDocGetRootElement(many));
  uint64_t counts[4];
  int results[4];
  xmlDocPtr docs[4] = {few, many, few, many};
  for (int i = 0; i < 4; i++) {
    uint64_t before = alloc_hook::allocations();
    if (i < 2) {
      results[i] = xmlRelaxNGValidateDoc(v, docs[i]);
    } else {
      walk(v, docs[i], xmlDocGetRootElement(docs[i]));
      results[i] = 0;
    }
    counts[i] = alloc_hook::allocations() - before;
  }
  EXPECT_EQ(results[0], 0);
  EXPECT_EQ(results[1], 0);
  // 2,700 more elements, no more allocations: the tree validator, then the progressive calls.
  EXPECT_EQ(counts[1], counts[0]);
  EXPECT_EQ(counts[3], counts[2]);
  xmlRelaxNGFreeValidCtxt(v);
  xmlFreeDoc(few);
  xmlFreeDoc(many);
  xmlRelaxNGFree(schema);
}

}  // namespace

// IDs and references validated by the streaming reader as by the tree: every IDREF and IDREFS part is
// checked at the end of the document, whatever the reader has freed by then, each dangling one is
// reported once through the handler that is set (the structured one when there is one), and keeping
// the reference table up to date while the reader frees what it passed costs no more per attribute as
// the document grows.
#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "quorle/parser.h"
#include "quorle/relaxng.h"
#include "quorle/tree.h"
#include "quorle/xmlreader.h"
#include "references.h"

namespace {

std::string repeat(const std::string &s, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += s;
  return out;
}

// Elements e under r, with an optional ID "id", IDREF "ref" and IDREFS "refs", declared by a DTD or
// by a RELAX NG grammar.
std::string with_dtd(const std::string &body) {
  return "<!DOCTYPE r [<!ELEMENT r (e*)><!ELEMENT e EMPTY>"
         "<!ATTLIST e id ID #IMPLIED ref IDREF #IMPLIED refs IDREFS #IMPLIED>]><r>" +
         body + "</r>";
}
std::string without_dtd(const std::string &body) { return "<r>" + body + "</r>"; }

const char kGrammar[] =
    "<element name='r' xmlns='http://relaxng.org/ns/structure/1.0' "
    "datatypeLibrary='http://www.w3.org/2001/XMLSchema-datatypes'><zeroOrMore><element name='e'>"
    "<optional><attribute name='id'><data type='ID'/></attribute></optional>"
    "<optional><attribute name='ref'><data type='IDREF'/></attribute></optional>"
    "<optional><attribute name='refs'><data type='IDREFS'/></attribute></optional>"
    "<empty/></element></zeroOrMore></element>";

xmlRelaxNGPtr grammar() {
  xmlRelaxNGParserCtxtPtr ctxt = xmlRelaxNGNewMemParserCtxt(kGrammar, sizeof kGrammar - 1);
  xmlRelaxNGPtr schema = xmlRelaxNGParse(ctxt);
  xmlRelaxNGFreeParserCtxt(ctxt);
  return schema;
}

constexpr char kUnknownId[] = "references an unknown ID";

// Messages seen on each channel: the one the run set and every other one.
struct Channels {
  int set = 0;
  int stray = 0;
  bool structured = false;
};
Channels g_seen;

void count(const char *text, bool on_structured) {
  if (text == nullptr || std::string(text).find(kUnknownId) == std::string::npos) return;
  if (on_structured == g_seen.structured) g_seen.set++;
  else g_seen.stray++;
}
void on_structured(void *, xmlErrorPtr e) { count(e->message, true); }
void on_generic(void *, const char *msg, ...) {
  va_list ap;
  va_start(ap, msg);
  char text[4096];
  vsnprintf(text, sizeof text, msg, ap);
  va_end(ap);
  count(text, false);
}
void on_reader_generic(void *, const char *msg, xmlParserSeverities, xmlTextReaderLocatorPtr) { count(msg, false); }
void on_relaxng_generic(void *, const char *msg, ...) {
  va_list ap;
  va_start(ap, msg);
  char text[4096];
  vsnprintf(text, sizeof text, msg, ap);
  va_end(ap);
  count(text, false);
}

enum class Language { Dtd, RelaxNG };

struct Verdict {
  int valid;
  int reported;
};

// The document validated whole.
Verdict by_tree(Language lang, const std::string &body, bool structured) {
  g_seen = Channels{0, 0, structured};
  const std::string text = lang == Language::Dtd ? with_dtd(body) : without_dtd(body);
  Verdict v{-1, 0};
  if (lang == Language::Dtd) {
    if (structured) xmlSetStructuredErrorFunc(nullptr, on_structured);
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()), "doc.xml", nullptr,
                                      XML_PARSE_VALIDATE);
    v.valid = doc != nullptr ? ctxt->valid : -1;
    xmlFreeDoc(doc);
    xmlFreeParserCtxt(ctxt);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
  } else {
    xmlRelaxNGPtr schema = grammar();
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "doc.xml", nullptr, 0);
    xmlRelaxNGValidCtxtPtr ctxt = xmlRelaxNGNewValidCtxt(schema);
    if (structured) xmlRelaxNGSetValidStructuredErrors(ctxt, on_structured, nullptr);
    else xmlRelaxNGSetValidErrors(ctxt, on_relaxng_generic, on_relaxng_generic, nullptr);
    v.valid = xmlRelaxNGValidateDoc(ctxt, doc) == 0 ? 1 : 0;
    xmlRelaxNGFreeValidCtxt(ctxt);
    xmlFreeDoc(doc);
    xmlRelaxNGFree(schema);
  }
  v.reported = g_seen.set;
  EXPECT_EQ(g_seen.stray, 0);
  return v;
}

// The document read to its end by the reader, which frees what it has passed.
Verdict by_reader(Language lang, const std::string &body, bool structured) {
  g_seen = Channels{0, 0, structured};
  const std::string text = lang == Language::Dtd ? with_dtd(body) : without_dtd(body);
  xmlTextReaderPtr reader = xmlReaderForMemory(text.data(), static_cast<int>(text.size()), "doc.xml", nullptr,
                                               lang == Language::Dtd ? XML_PARSE_VALIDATE : 0);
  if (structured) xmlTextReaderSetStructuredErrorHandler(reader, on_structured, nullptr);
  else xmlTextReaderSetErrorHandler(reader, on_reader_generic, nullptr);
  xmlRelaxNGPtr schema = lang == Language::RelaxNG ? grammar() : nullptr;
  if (schema != nullptr) {
    EXPECT_EQ(xmlTextReaderRelaxNGSetSchema(reader, schema), 0);
  }
  int ret;
  while ((ret = xmlTextReaderRead(reader)) == 1) {
  }
  Verdict v{ret == 0 ? xmlTextReaderIsValid(reader) : -1, 0};
  xmlFreeTextReader(reader);
  xmlRelaxNGFree(schema);
  v.reported = g_seen.set;
  EXPECT_EQ(g_seen.stray, 0);
  return v;
}

class References : public ::testing::Test {
 protected:
  // Stray messages of the generic channel are counted, not printed.
  void SetUp() override { xmlSetGenericErrorFunc(nullptr, on_generic); }
  void TearDown() override { xmlSetGenericErrorFunc(nullptr, nullptr); }
};

std::string dangling_spread(int n) {
  std::string body;
  for (int i = 0; i < 3 * n; i++)
    body += i % 3 == 0 ? "<e ref='m" + std::to_string(i) + "'/>" : "<e id='i" + std::to_string(i) + "'/>";
  return body;
}

TEST_F(References, EveryDanglingReferenceIsReportedByTreeAndByReader) {
  struct Case {
    const char *name;
    std::string body;
    int valid;
    int dangling;
  } cases[] = {
      {"one dangling, then many elements", "<e ref='nosuch'/>" + repeat("<e/>", 100), 0, 1},
      {"dangling ones spread over the document", dangling_spread(100), 0, 100},
      {"one dangling part of an IDREFS", "<e id='a'/><e refs='a nope b'/><e id='b'/>", 0, 1},
      {"references before and after their ID", "<e ref='z'/><e id='z'/><e refs='z z'/>", 1, 0},
      {"many references to one ID", repeat("<e ref='x'/>", 500) + "<e id='x'/>", 1, 0},
      {"many references to one missing ID", repeat("<e ref='x'/>", 500), 0, 500},
  };
  for (const Case &c : cases) {
    for (Language lang : {Language::Dtd, Language::RelaxNG}) {
      for (bool structured : {true, false}) {
        const char *how = lang == Language::Dtd ? (structured ? "DTD, structured" : "DTD, generic")
                                                : (structured ? "RELAX NG, structured" : "RELAX NG, generic");
        Verdict tree = by_tree(lang, c.body, structured);
        Verdict read = by_reader(lang, c.body, structured);
        EXPECT_EQ(tree.valid, c.valid) << c.name << " by tree, " << how;
        EXPECT_EQ(tree.reported, c.dangling) << c.name << " by tree, " << how;
        EXPECT_EQ(read.valid, c.valid) << c.name << " by reader, " << how;
        EXPECT_EQ(read.reported, c.dangling) << c.name << " by reader, " << how;
      }
    }
  }
}

// A repeated ID stays an error by reader as by tree.
TEST_F(References, RepeatedIdsAreRefusedByReader) {
  for (Language lang : {Language::Dtd, Language::RelaxNG}) {
    const char *how = lang == Language::Dtd ? "DTD" : "RELAX NG";
    EXPECT_EQ(by_tree(lang, "<e id='x'/><e id='x'/>", true).valid, 0) << how;
    EXPECT_EQ(by_reader(lang, "<e id='x'/><e id='x'/>", true).valid, 0) << how;
  }
}

// N IDs each referred to by an IDREFS of four, and N references to one ID, read by the reader with
// each kind of validation: the records looked at grow as N does.
TEST_F(References, KeepingTheTableUpToDateGrowsWithTheDocument) {
  struct Shape {
    const char *name;
    std::string (*make)(int);
  } shapes[] = {
      {"IDs with IDREFS",
       [](int n) {
         std::string body;
         for (int i = 0; i < n; i++) {
           body += "<e id='i" + std::to_string(i) + "' refs='";
           for (int k = 0; k < 4; k++) body += (k ? " i" : "i") + std::to_string((i * 31 + k) % n);
           body += "'/>";
         }
         return body;
       }},
      {"references to one ID", [](int n) { return "<e id='x'/>" + repeat("<e ref='x'/>", n); }},
  };
  for (const Shape &shape : shapes) {
    for (Language lang : {Language::Dtd, Language::RelaxNG}) {
      std::vector<uint64_t> steps;
      for (int n = 2000; n <= 16000; n *= 2) {
        const uint64_t before = quorle::dtd::reference_steps();
        Verdict v = by_reader(lang, shape.make(n), true);
        steps.push_back(quorle::dtd::reference_steps() - before);
        EXPECT_EQ(v.valid, 1) << shape.name;
      }
      for (size_t i = 1; i < steps.size(); i++)
        EXPECT_LE(steps[i], steps[i - 1] * 5 / 2 + 16)
            << shape.name << (lang == Language::Dtd ? " by DTD: " : " by RELAX NG: ") << steps[i - 1] << " then "
            << steps[i];
    }
  }
}

}  // namespace

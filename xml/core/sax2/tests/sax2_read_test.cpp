// Whole documents read by the parser into trees through the default handler, in both SAX versions,
// compared with canonical texts of the expected trees.
#include <string>

#include "sax2_fixture.h"

using namespace sax2_test;

namespace {

// Parses short documents from memory and compares the resulting trees, written out as text by
// dump_doc, with expected texts. Each row of the table is read twice, with and without
// XML_PARSE_SAX1, and both readings must give the same tree. A row with a null tree is input for
// which no document may come back. The remaining tests look at the document type declaration and
// at the fields that record where a document came from.
struct Case {
  const char *name;
  const char *xml;
  int options;
  const char *tree;  // nullptr: no document is returned
};

// In the expected texts a namespace URI follows its name in braces, text stands in quotes and </>
// closes an element. In the first row c takes urn:d from the default namespace, but the attribute
// b has none, since a default namespace does not apply to attributes.
const Case kCases[] = {
    {"namespaces and attributes", "<r xmlns='urn:d' xmlns:p='urn:p' p:a='1' b='2'><p:c/><c/></r>", 0,
     "<r{urn:d} xmlns=urn:d xmlns:p=urn:p p:a{urn:p}=\"1\" b=\"2\"><p:c{urn:p}></><c{urn:d}></></>"},
    {"text coalesces across predefined references", "<r>a&amp;b&lt;c</r>", 0, "<r>\"a&b<c\"</>"},
    {"character references", "<r>&#65;&#x42;</r>", 0, "<r>\"AB\"</>"},
    {"comments, instructions and CDATA", "<!--head--><?pi data?><r><![CDATA[<x>]]><!--in--></r><!--tail-->", 0,
     "<!--head--><?pi data?><r><![CDATA[<x>]]><!--in--></><!--tail-->"},
    {"mixed content", "<r>one<e>two</e>three</r>", 0, "<r>\"one\"<e>\"two\"</>\"three\"</>"},
    {"attribute values keep their references as nodes", "<r a='x&amp;y'/>", 0, "<r a=\"x&y\"></>"},
    {"xml prefix", "<r xml:lang='en'/>", 0, "<r xml:lang{http://www.w3.org/XML/1998/namespace}=\"en\"></>"},
    {"without dictionary", "<r xmlns:p='urn:p'><p:e p:a='v'>t</p:e></r>", XML_PARSE_NO_DICT,
     "<r xmlns:p=urn:p><p:e{urn:p} p:a{urn:p}=\"v\">\"t\"</></>"},
    {"compact texts", "<r><a>short</a><b>a text longer than sixteen bytes</b></r>", XML_PARSE_COMPACT,
     "<r><a>\"short\"</><b>\"a text longer than sixteen bytes\"</></>"},
    {"mismatched tags", "<r><a></b></r>", 0, nullptr},
    {"empty document", "", 0, nullptr},
};

TEST(ReadIntoTree, DocumentsBecomeTheExpectedTrees) {
  ErrorLog log;
  for (const Case &c : kCases) {
    for (int sax1 : {0, static_cast<int>(XML_PARSE_SAX1)}) {
      std::string xml = c.xml;
      xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "case.xml", nullptr, c.options | sax1);
      if (c.tree == nullptr) {
        EXPECT_EQ(doc, nullptr) << c.name;
      } else {
        EXPECT_EQ(dump_doc(doc), c.tree) << c.name << (sax1 ? " (SAX1)" : "");
      }
      // For the rows without a tree this passes null, which xmlFreeDoc accepts.
      xmlFreeDoc(doc);
    }
  }
}

TEST(ReadIntoTree, DoctypeBecomesTheInternalSubset) {
  ErrorLog log;
  const std::string xml = "<!DOCTYPE r SYSTEM 'r.dtd'><r/>";
  xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "dtd.xml", nullptr, 0);
  ASSERT_NE(doc, nullptr);
  // "(none)" stands for the absent public identifier, and the empty brackets show a subset without
  // declarations.
  EXPECT_EQ(dump_doc(doc), "<!DOCTYPE r (none) r.dtd []><r></>");
  xmlFreeDoc(doc);
}

TEST(ReadIntoTree, DocumentKnowsItsSource) {
  const std::string xml = "<?xml version='1.0' encoding='UTF-8' standalone='yes'?><r/>";
  // The path serves only as the document's name, later found in url. The content comes from
  // memory, so no such file has to exist.
  xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "/data/doc.xml", nullptr, 0);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(S(doc->version), "1.0");
  EXPECT_EQ(S(doc->encoding), "UTF-8");
  EXPECT_EQ(doc->standalone, 1);
  EXPECT_EQ(S(doc->url), "/data/doc.xml");
  xmlFreeDoc(doc);
}

}  // namespace

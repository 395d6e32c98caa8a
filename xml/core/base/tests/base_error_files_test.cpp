// The file an error on a node names: the document's own, or, inside content XInclude brought in, the
// included file. Naming it costs nothing like a walk over the nodes before the one in error, so that
// validators reporting on every sibling of a document read from a file stay linear.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base_internal.h"
#include "quorle/errors.h"
#include "quorle/parser.h"
#include "quorle/relaxng.h"
#include "quorle/schemas.h"
#include "quorle/schematron.h"
#include "quorle/tree.h"
#include "quorle/valid.h"
#include "quorle/xinclude.h"

namespace {

struct Reports {
  std::vector<std::string> files;
  std::vector<int> lines;
  static void sink(void *ctx, xmlErrorPtr err) {
    auto *r = static_cast<Reports *>(ctx);
    r->files.push_back(err->file != nullptr ? err->file : "-");
    r->lines.push_back(err->line);
  }
};

class ErrorFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suites of other checkouts may run the same case at the same time.
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ("quorle-errfiles-" + std::to_string(getpid()) + "-" + info->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string write(const std::string &name, const std::string &text) const {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  std::filesystem::path dir_;
};

std::string repeat(const std::string &s, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += s;
  return out;
}

// Runs one validator over the document with its structured handler set to reports.
using Validator = std::function<void(xmlDocPtr, Reports *)>;

void by_xml_schema(xmlDocPtr doc, Reports *reports) {
  const std::string xsd =
      "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'><xs:element name='r'><xs:complexType><xs:sequence>"
      "<xs:element name='a' type='xs:int' maxOccurs='unbounded'/></xs:sequence></xs:complexType></xs:element>"
      "</xs:schema>";
  xmlSchemaParserCtxtPtr pctxt = xmlSchemaNewMemParserCtxt(xsd.data(), static_cast<int>(xsd.size()));
  xmlSchemaPtr schema = xmlSchemaParse(pctxt);
  xmlSchemaFreeParserCtxt(pctxt);
  ASSERT_NE(schema, nullptr);
  xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(schema);
  xmlSchemaSetValidStructuredErrors(v, Reports::sink, reports);
  EXPECT_GT(xmlSchemaValidateDoc(v, doc), 0);
  xmlSchemaFreeValidCtxt(v);
  xmlSchemaFree(schema);
}

void by_relaxng(xmlDocPtr doc, Reports *reports) {
  const std::string rng =
      "<element name='r' xmlns='http://relaxng.org/ns/structure/1.0' "
      "datatypeLibrary='http://www.w3.org/2001/XMLSchema-datatypes'><oneOrMore><element name='a'><data type='int'/>"
      "</element></oneOrMore></element>";
  xmlRelaxNGParserCtxtPtr pctxt = xmlRelaxNGNewMemParserCtxt(rng.data(), static_cast<int>(rng.size()));
  xmlRelaxNGPtr schema = xmlRelaxNGParse(pctxt);
  xmlRelaxNGFreeParserCtxt(pctxt);
  ASSERT_NE(schema, nullptr);
  xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
  xmlRelaxNGSetValidStructuredErrors(v, Reports::sink, reports);
  EXPECT_NE(xmlRelaxNGValidateDoc(v, doc), 0);
  xmlRelaxNGFreeValidCtxt(v);
  xmlRelaxNGFree(schema);
}

void by_schematron(xmlDocPtr doc, Reports *reports) {
  const std::string sch =
      "<schema xmlns='http://purl.oclc.org/dsdl/schematron'><pattern><rule context='a'>"
      "<assert test='false()'>fail <name/></assert></rule></pattern></schema>";
  xmlSchematronParserCtxtPtr pctxt = xmlSchematronNewMemParserCtxt(sch.data(), static_cast<int>(sch.size()));
  xmlSchematronPtr schema = xmlSchematronParse(pctxt);
  xmlSchematronFreeParserCtxt(pctxt);
  ASSERT_NE(schema, nullptr);
  xmlSchematronValidCtxtPtr v = xmlSchematronNewValidCtxt(schema, XML_SCHEMATRON_OUT_ERROR);
  xmlSchematronSetValidStructuredErrors(v, Reports::sink, reports);
  EXPECT_GT(xmlSchematronValidateDoc(v, doc), 0);
  xmlSchematronFreeValidCtxt(v);
  xmlSchematronFree(schema);
}

// N siblings, each in error, read from a file: every error names the file, and the work of naming it
// stays the same per error as N doubles.
TEST_F(ErrorFiles, ErrorsOnEverySiblingOfAFileNameItWithoutAWalk) {
  struct Case {
    const char *name;
    Validator validate;
  } cases[] = {{"XML Schema", by_xml_schema}, {"RELAX NG", by_relaxng}, {"Schematron", by_schematron}};
  for (const Case &c : cases) {
    std::vector<uint64_t> steps;
    for (int n = 1000; n <= 8000; n *= 2) {
      const std::string path = write("many.xml", "<r>\n" + repeat("<a>x</a>\n", n) + "</r>\n");
      xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, 0);
      ASSERT_NE(doc, nullptr);
      Reports reports;
      const uint64_t before = quorle::inclusion_walk_steps();
      c.validate(doc, &reports);
      steps.push_back(quorle::inclusion_walk_steps() - before);
      ASSERT_GE(reports.files.size(), static_cast<size_t>(n)) << c.name;
      EXPECT_EQ(reports.files.front(), path) << c.name;
      EXPECT_EQ(reports.files.back(), path) << c.name;
      EXPECT_EQ(reports.lines.back(), n + 1) << c.name;
      xmlFreeDoc(doc);
    }
    for (size_t i = 1; i < steps.size(); i++)
      EXPECT_LE(steps[i], steps[i - 1] * 5 / 2 + 16) << c.name << ": " << steps[i - 1] << " then " << steps[i];
  }
}

// The same series after an inclusion that left its markers: every error after it still names the
// document, and the walk that finds the markers stays the same per error as N doubles.
TEST_F(ErrorFiles, ErrorsOnSiblingsAfterAnInclusionStayLinear) {
  struct Case {
    const char *name;
    Validator validate;
  } cases[] = {{"XML Schema", by_xml_schema}, {"RELAX NG", by_relaxng}, {"Schematron", by_schematron}};
  write("part.xml", "<a>in</a>");
  for (const Case &c : cases) {
    std::vector<uint64_t> steps;
    for (int n = 1000; n <= 8000; n *= 2) {
      const std::string path = write("many.xml", "<r xmlns:xi='http://www.w3.org/2001/XInclude'>\n" +
                                                     std::string("<xi:include href='part.xml'/>\n") +
                                                     repeat("<a>x</a>\n", n) + "</r>\n");
      xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, 0);
      ASSERT_NE(doc, nullptr);
      ASSERT_EQ(xmlXIncludeProcess(doc), 1);
      Reports reports;
      const uint64_t before = quorle::inclusion_walk_steps();
      c.validate(doc, &reports);
      steps.push_back(quorle::inclusion_walk_steps() - before);
      ASSERT_GE(reports.files.size(), static_cast<size_t>(n) + 1) << c.name;
      // The included element's reports, then the document's.
      const auto first_of_document = std::find(reports.files.begin(), reports.files.end(), path);
      EXPECT_NE(first_of_document, reports.files.begin()) << c.name;
      EXPECT_TRUE(std::all_of(reports.files.begin(), first_of_document, [](const std::string &f) {
        return f == "part.xml";
      })) << c.name;
      EXPECT_TRUE(std::all_of(first_of_document, reports.files.end(), [&](const std::string &f) { return f == path; }))
          << c.name;
      xmlFreeDoc(doc);
    }
    for (size_t i = 1; i < steps.size(); i++)
      EXPECT_LE(steps[i], steps[i - 1] * 5 / 2 + 16) << c.name << ": " << steps[i - 1] << " then " << steps[i];
  }
}

// The end-of-document checks of references report in their table's order, not the document's: after an
// inclusion that left its markers, the included file's reference to no ID names it and the document's N
// such references name the document, and the work of naming them per reference stays the same as N doubles.
TEST_F(ErrorFiles, ReferencesReportedOutOfDocumentOrderStayLinear) {
  const std::string dtd =
      "<!DOCTYPE r [<!ELEMENT r ANY><!ELEMENT e EMPTY><!ELEMENT i EMPTY>"
      "<!ATTLIST e ref IDREF #IMPLIED id ID #IMPLIED><!ATTLIST r xmlns:xi CDATA #IMPLIED>"
      "<!ELEMENT xi:include EMPTY><!ATTLIST xi:include href CDATA #IMPLIED>]>";
  const std::string rng =
      "<grammar xmlns='http://relaxng.org/ns/structure/1.0' "
      "datatypeLibrary='http://www.w3.org/2001/XMLSchema-datatypes'><start><element name='r'><zeroOrMore><choice>"
      "<element name='e'><optional><attribute name='ref'><data type='IDREF'/></attribute></optional></element>"
      "<element name='i'><empty/></element></choice></zeroOrMore></element></start></grammar>";
  auto by_dtd = [](xmlDocPtr doc, Reports *reports) {
    xmlValidCtxtPtr v = xmlNewValidCtxt();
    xmlSetStructuredErrorFunc(reports, Reports::sink);
    EXPECT_EQ(xmlValidateDocument(v, doc), 0);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    xmlFreeValidCtxt(v);
  };
  auto by_idrefs = [&](xmlDocPtr doc, Reports *reports) {
    xmlRelaxNGParserCtxtPtr pctxt = xmlRelaxNGNewMemParserCtxt(rng.data(), static_cast<int>(rng.size()));
    xmlRelaxNGPtr schema = xmlRelaxNGParse(pctxt);
    xmlRelaxNGFreeParserCtxt(pctxt);
    ASSERT_NE(schema, nullptr);
    xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
    xmlRelaxNGSetValidStructuredErrors(v, Reports::sink, reports);
    EXPECT_NE(xmlRelaxNGValidateDoc(v, doc), 0);
    xmlRelaxNGFreeValidCtxt(v);
    xmlRelaxNGFree(schema);
  };
  struct Case {
    const char *name;
    Validator validate;
  } cases[] = {{"DTD", by_dtd}, {"RELAX NG", by_idrefs}};
  write("inc.xml", "<e ref='inside'/>");
  for (const Case &c : cases) {
    std::vector<uint64_t> steps;
    for (int n = 1000; n <= 8000; n *= 2) {
      std::string text = dtd + "<r xmlns:xi='http://www.w3.org/2001/XInclude'><xi:include href='inc.xml'/>\n";
      for (int i = 0; i < n; i++) text += "<e ref='m" + std::to_string(i) + "'/>\n";
      const std::string path = write("refs.xml", text + "</r>\n");
      xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_LOAD_DTD);
      ASSERT_NE(doc, nullptr);
      ASSERT_EQ(xmlXIncludeProcessFlags(doc, 0), 1);
      Reports reports;
      const uint64_t before = quorle::inclusion_walk_steps();
      c.validate(doc, &reports);
      steps.push_back(quorle::inclusion_walk_steps() - before);
      ASSERT_GE(reports.files.size(), static_cast<size_t>(n) + 1) << c.name;
      const auto included = std::count(reports.files.begin(), reports.files.end(), "inc.xml");
      EXPECT_GE(included, 1) << c.name;
      EXPECT_EQ(std::count(reports.files.begin(), reports.files.end(), path) + included,
                static_cast<std::ptrdiff_t>(reports.files.size()))
          << c.name;
      xmlFreeDoc(doc);
    }
    for (size_t i = 1; i < steps.size(); i++)
      EXPECT_LE(steps[i], steps[i - 1] * 5 / 2 + 16) << c.name << ": " << steps[i - 1] << " then " << steps[i];
  }
}

// Moving a node into included content, or freeing one, changes the file later errors name, whatever
// the reports before the edit found.
TEST_F(ErrorFiles, EditsAfterAReportRenameTheFile) {
  const std::string xsd =
      "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'><xs:element name='a' type='xs:int'/>"
      "<xs:element name='r'><xs:complexType><xs:sequence><xs:element ref='a' maxOccurs='unbounded'/>"
      "</xs:sequence></xs:complexType></xs:element></xs:schema>";
  xmlSchemaParserCtxtPtr pctxt = xmlSchemaNewMemParserCtxt(xsd.data(), static_cast<int>(xsd.size()));
  xmlSchemaPtr schema = xmlSchemaParse(pctxt);
  xmlSchemaFreeParserCtxt(pctxt);
  ASSERT_NE(schema, nullptr);
  write("part.xml", "<a>in</a>");
  const std::string path = write(
      "main.xml", "<r xmlns:xi='http://www.w3.org/2001/XInclude'><xi:include href='part.xml'/><a>x1</a><a>x2</a></r>");
  xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, 0);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(xmlXIncludeProcess(doc), 1);
  xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(schema);
  Reports reports;
  xmlSchemaSetValidStructuredErrors(v, Reports::sink, &reports);
  EXPECT_GT(xmlSchemaValidateDoc(v, doc), 0);
  EXPECT_EQ(reports.files, (std::vector<std::string>{"part.xml", path, path}));

  // The last element in error goes right after the included one, inside the inclusion.
  xmlNodePtr root = xmlDocGetRootElement(doc);
  xmlNodePtr included = root->children->next;
  xmlNodePtr last = root->last;
  ASSERT_TRUE(included != nullptr && xmlStrEqual(included->name, BAD_CAST "a"));
  xmlUnlinkNode(last);
  ASSERT_NE(xmlAddNextSibling(included, last), nullptr);
  reports = Reports();
  EXPECT_GT(xmlSchemaValidateOneElement(v, last), 0);
  EXPECT_EQ(reports.files, (std::vector<std::string>{"part.xml"}));

  // A node freed and one made in its place, outside the inclusion.
  xmlUnlinkNode(last);
  xmlFreeNode(last);
  xmlNodePtr made = xmlNewDocNode(doc, nullptr, BAD_CAST "a", BAD_CAST "y");
  ASSERT_NE(xmlAddChild(root, made), nullptr);
  reports = Reports();
  EXPECT_GT(xmlSchemaValidateOneElement(v, made), 0);
  EXPECT_EQ(reports.files, (std::vector<std::string>{path}));

  xmlSchemaFreeValidCtxt(v);
  xmlFreeDoc(doc);
  xmlSchemaFree(schema);
}

// After XInclude, an error inside the included content names the included file as its href gives
// it, and one after the inclusion names the including document again.
TEST_F(ErrorFiles, IncludedContentNamesTheIncludedFile) {
  write("part.xml", "<a>in</a>");
  const std::string path = write(
      "main.xml",
      "<r xmlns:xi='http://www.w3.org/2001/XInclude'><a>1</a><xi:include href='part.xml'/><a>after</a></r>");
  for (bool markers : {true, false}) {
    xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, 0);
    ASSERT_NE(doc, nullptr);
    ASSERT_GE(xmlXIncludeProcessFlags(doc, markers ? 0 : XML_PARSE_NO_XINCLUDE_NODES), 1);
    Reports reports;
    by_xml_schema(doc, &reports);
    // Without the markers nothing tells the included nodes apart: all errors name the document.
    const std::string included = markers ? "part.xml" : path;
    EXPECT_EQ(reports.files, (std::vector<std::string>{included, path})) << markers;
    xmlFreeDoc(doc);
  }
}

}  // namespace

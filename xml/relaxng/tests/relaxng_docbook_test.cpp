// Real grammars: DocBook 5's docbook.rng and docbookxi.rng load, and a generated article validates
// while its mutations (a section without title, an unknown element, a bad attribute value, a link
// to no target) do not, as trees and through the streaming reader alike; DocBook's docbook.sch needs
// rule contexts with predicates, which are refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "quorle/parser.h"
#include "quorle/relaxng.h"
#include "quorle/schematron.h"
#include "quorle/tree.h"
#include "quorle/xmlreader.h"

namespace {

// Ends in a slash, so grammar file names are appended to it directly.
const std::string kDir = std::string(TEST_DATA_DIR) + "/docbook5-xml/usr/share/xml/docbook/schema/rng/5.0/";

// The tests read return codes, so the errors that the mutated articles provoke on purpose are
// dropped instead of printed.
void ignore(void *, xmlErrorPtr) {}

// Returns null when the grammar does not parse. The schema outlives the parser context freed here,
// and the caller must release it.
xmlRelaxNGPtr loadFile(const std::string &path) {
  xmlRelaxNGParserCtxtPtr ctxt = xmlRelaxNGNewParserCtxt(path.c_str());
  xmlRelaxNGSetParserStructuredErrors(ctxt, ignore, nullptr);
  xmlRelaxNGPtr schema = xmlRelaxNGParse(ctxt);
  xmlRelaxNGFreeParserCtxt(ctxt);
  return schema;
}

// sectionBody lands right after the section's start tag, so a title or its absence is decided
// there. listAttrs is pasted inside the orderedlist start tag and must therefore begin with a
// space when it is not empty.
std::string article(const std::string &sectionBody, const std::string &listAttrs) {
  return "<article xmlns='http://docbook.org/ns/docbook' xmlns:xlink='http://www.w3.org/1999/xlink' "
         "version='5.0'>\n  <title>Generated</title>\n  <section xml:id='s1'>" +
         sectionBody +
         "<para>Some <emphasis>inline</emphasis> text with <link xlink:href='http://example.org/'>a link</link> "
         "and <xref linkend='s1'/>.</para>\n    <orderedlist" +
         listAttrs +
         "><listitem><para>one</para></listitem><listitem><para>two</para></listitem></orderedlist>"
         "<programlisting>int main() { return 0; }</programlisting></section></article>";
}

// The reader's verdict, validating progressively: 0 valid, 1 not.
int validateStreamed(xmlRelaxNGPtr schema, const std::string &text) {
  xmlTextReaderPtr reader = xmlReaderForMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0);
  xmlTextReaderSetStructuredErrorHandler(reader, ignore, nullptr);
  EXPECT_EQ(xmlTextReaderRelaxNGSetSchema(reader, schema), 0);
  // The loop stops at the end of the document (0) as well as on an error (-1), and the verdict is
  // read only after that.
  while (xmlTextReaderRead(reader) == 1) {
  }
  int valid = xmlTextReaderIsValid(reader);
  xmlFreeTextReader(reader);
  // Anything other than 1, an error value included, is folded into "not valid".
  return valid == 1 ? 0 : 1;
}

// Returns the validator's own result: 0 for valid, positive for invalid, negative for an internal
// failure.
int validateTree(xmlRelaxNGPtr schema, const std::string &text) {
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0);
  EXPECT_NE(doc, nullptr);
  xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
  xmlRelaxNGSetValidStructuredErrors(v, ignore, nullptr);
  int ret = xmlRelaxNGValidateDoc(v, doc);
  xmlRelaxNGFreeValidCtxt(v);
  xmlFreeDoc(doc);
  return ret;
}

// The tree's verdict, checked against the reader's.
int validate(xmlRelaxNGPtr schema, const std::string &text) {
  int tree = validateTree(schema, text);
  // The tree's result is folded to 0 or 1 for the comparison, but returned unfolded, so that
  // EXPECT_GT(..., 0) in the test does not mistake a negative failure for a refusal.
  EXPECT_EQ(validateStreamed(schema, text), tree == 0 ? 0 : 1) << text;
  return tree;
}

TEST(RelaxNGDocBook, ArticlesAreJudged) {
  if (!std::filesystem::exists(kDir + "docbook.rng")) GTEST_SKIP() << "docbook5-xml is not unpacked";
  for (const char *name : {"docbook.rng", "docbookxi.rng"}) {
    xmlRelaxNGPtr schema = loadFile(kDir + name);
    ASSERT_NE(schema, nullptr) << name;
    // The unmutated article must pass first; otherwise the refusals below could have some other
    // cause than the mutation.
    EXPECT_EQ(validate(schema, article("<title>S</title>", "")), 0) << name;
    EXPECT_EQ(validate(schema, article("<title>S</title>", " numeration='arabic'")), 0) << name;
    EXPECT_GT(validate(schema, article("", "")), 0) << name;
    EXPECT_GT(validate(schema, article("<title>S</title><bogus/>", "")), 0) << name;
    EXPECT_GT(validate(schema, article("<title>S</title>", " numeration='bogus'")), 0) << name;
    std::string dangling = article("<title>S</title>", "");
    // 12 is the length of linkend='s1'. The only xml:id in the article is s1, so s9 points nowhere
    // while the element structure stays as it was.
    dangling.replace(dangling.find("linkend='s1'"), 12, "linkend='s9'");
    EXPECT_GT(validate(schema, dangling), 0) << name;
    xmlRelaxNGFree(schema);
  }
}

TEST(RelaxNGDocBook, TheSchematronRulesNeedPredicates) {
  const std::string sch = std::string(TEST_DATA_DIR) +
                          "/docbook5-xml/usr/share/xml/docbook/schema/schematron/5.0/docbook.sch";
  if (!std::filesystem::exists(sch)) GTEST_SKIP() << "docbook5-xml is not unpacked";
  int refused = 0;
  // The handler is global and holds a pointer to the local counter, so it has to be reset before
  // this test returns.
  xmlSetStructuredErrorFunc(&refused, [](void *data, xmlErrorPtr e) {
    // Counts only messages that begin with this text; rfind with position 0 is a prefix test.
    // Other errors pass uncounted.
    if (e->code == XML_SCHEMAP_NOROOT && e->message != nullptr &&
        std::string(e->message).rfind("Failed to compile context expression", 0) == 0)
      ++*static_cast<int *>(data);
  });
  xmlSchematronParserCtxtPtr ctxt = xmlSchematronNewParserCtxt(sch.c_str());
  xmlSchematronPtr schema = xmlSchematronParse(ctxt);
  xmlSchematronFreeParserCtxt(ctxt);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  EXPECT_EQ(schema, nullptr);
  // db:firstterm[@linkend], db:glossterm[@linkend], db:glosssee[@otherterm], db:glossseealso[@otherterm]
  EXPECT_EQ(refused, 4);
  // EXPECT does not stop the test, so a schema that was built after all is still released here.
  xmlSchematronFree(schema);
}

}  // namespace

// Real grammars: DocBook 5's docbook.rng and docbookxi.rng load, and a generated article validates
// while its mutations (a section without title, an unknown element, a bad attribute value) do not.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "quorle/parser.h"
#include "quorle/relaxng.h"
#include "quorle/tree.h"

namespace {

const std::string kDir = std::string(TEST_DATA_DIR) + "/docbook5-xml/usr/share/xml/docbook/schema/rng/5.0/";

void ignore(void *, xmlErrorPtr) {}

xmlRelaxNGPtr loadFile(const std::string &path) {
  xmlRelaxNGParserCtxtPtr ctxt = xmlRelaxNGNewParserCtxt(path.c_str());
  xmlRelaxNGSetParserStructuredErrors(ctxt, ignore, nullptr);
  xmlRelaxNGPtr schema = xmlRelaxNGParse(ctxt);
  xmlRelaxNGFreeParserCtxt(ctxt);
  return schema;
}

std::string article(const std::string &sectionBody, const std::string &listAttrs) {
  return "<article xmlns='http://docbook.org/ns/docbook' xmlns:xlink='http://www.w3.org/1999/xlink' "
         "version='5.0'><title>Generated</title><section xml:id='s1'>" +
         sectionBody +
         "<para>Some <emphasis>inline</emphasis> text with <link xlink:href='http://example.org/'>a link</link> "
         "and <xref linkend='s1'/>.</para><orderedlist" +
         listAttrs +
         "><listitem><para>one</para></listitem><listitem><para>two</para></listitem></orderedlist>"
         "<programlisting>int main() { return 0; }</programlisting></section></article>";
}

int validate(xmlRelaxNGPtr schema, const std::string &text) {
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0);
  EXPECT_NE(doc, nullptr);
  xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
  xmlRelaxNGSetValidStructuredErrors(v, ignore, nullptr);
  int ret = xmlRelaxNGValidateDoc(v, doc);
  xmlRelaxNGFreeValidCtxt(v);
  xmlFreeDoc(doc);
  return ret;
}

TEST(RelaxNGDocBook, ArticlesAreJudged) {
  if (!std::filesystem::exists(kDir + "docbook.rng")) GTEST_SKIP() << "docbook5-xml is not unpacked";
  for (const char *name : {"docbook.rng", "docbookxi.rng"}) {
    xmlRelaxNGPtr schema = loadFile(kDir + name);
    ASSERT_NE(schema, nullptr) << name;
    EXPECT_EQ(validate(schema, article("<title>S</title>", "")), 0) << name;
    EXPECT_EQ(validate(schema, article("<title>S</title>", " numeration='arabic'")), 0) << name;
    EXPECT_GT(validate(schema, article("", "")), 0) << name;
    EXPECT_GT(validate(schema, article("<title>S</title><bogus/>", "")), 0) << name;
    EXPECT_GT(validate(schema, article("<title>S</title>", " numeration='bogus'")), 0) << name;
    xmlRelaxNGFree(schema);
  }
}

}  // namespace

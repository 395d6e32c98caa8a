// RELAX NG and Schematron across threads: two first parses at once build the datatype registry once,
// eight validation contexts share one loaded grammar, progressive readers included, and eight share
// one Schematron schema.
#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "quorle/parser.h"
#include "quorle/relaxng.h"
#include "quorle/schematron.h"
#include "quorle/tree.h"
#include "quorle/xmlreader.h"

namespace {

// Exercises one schema object from several threads and counts the threads whose verdicts all came
// out as expected. Each thread makes its own documents, validation context and readers, so the
// schema and the atomic counter are what they have in common. The main thread joins them all
// before it reads the counter or frees the schema. The grammar takes one or more n children
// holding an integer, and its datatypeLibrary makes every parse need the datatype registry.
const std::string kGrammar =
    "<element name='a' xmlns='http://relaxng.org/ns/structure/1.0' "
    "datatypeLibrary='http://www.w3.org/2001/XMLSchema-datatypes'><oneOrMore><element name='n'><data "
    "type='integer'/></element></oneOrMore></element>";

// Swallows the errors that the invalid instances raise on purpose; the tests judge by return
// values alone.
void ignore(void *, xmlErrorPtr) {}

xmlRelaxNGPtr load() {
  xmlRelaxNGParserCtxtPtr ctxt = xmlRelaxNGNewMemParserCtxt(kGrammar.data(), static_cast<int>(kGrammar.size()));
  xmlRelaxNGSetParserStructuredErrors(ctxt, ignore, nullptr);
  xmlRelaxNGPtr schema = xmlRelaxNGParse(ctxt);
  xmlRelaxNGFreeParserCtxt(ctxt);
  return schema;
}

TEST(RelaxNGThreads, TwoFirstParsesAtOnce) {
  // Drops any registry an earlier test in this process left, so both threads start without one. It
  // has to run before the threads exist, as it frees what they would be using.
  xmlRelaxNGCleanupTypes();
  std::atomic<int> loaded{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; i++)
    threads.emplace_back([&loaded] {
      xmlRelaxNGPtr schema = load();
      if (schema != nullptr) loaded++;
      xmlRelaxNGFree(schema);
    });
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(loaded.load(), 2);
}

TEST(RelaxNGThreads, EightContextsShareOneGrammar) {
  xmlRelaxNGPtr schema = load();
  // Checked before any thread starts: a fatal assertion returns at once, and destroying a joinable
  // std::thread would terminate the program.
  ASSERT_NE(schema, nullptr);
  std::atomic<int> right{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; i++)
    threads.emplace_back([&right, schema, i] {
      std::string good = "<a><n>" + std::to_string(i) + "</n><n>7</n></a>";
      // For thread 3 this gives "x3", which is no integer, while the good text holds 3 and 7.
      std::string bad = "<a><n>x" + std::to_string(i) + "</n></a>";
      xmlDocPtr g = xmlReadMemory(good.data(), static_cast<int>(good.size()), nullptr, nullptr, 0);
      xmlDocPtr b = xmlReadMemory(bad.data(), static_cast<int>(bad.size()), nullptr, nullptr, 0);
      xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
      xmlRelaxNGSetValidStructuredErrors(v, ignore, nullptr);
      // Stays false after the first wrong verdict, and the && chains then skip the remaining
      // checks.
      bool ok = true;
      for (int round = 0; round < 50; round++)
        ok = ok && xmlRelaxNGValidateDoc(v, g) == 0 && xmlRelaxNGValidateDoc(v, b) > 0;
      for (const std::string *text : {&good, &bad}) {
        xmlTextReaderPtr reader = xmlReaderForMemory(text->data(), static_cast<int>(text->size()), nullptr, nullptr, 0);
        xmlTextReaderSetStructuredErrorHandler(reader, ignore, nullptr);
        ok = ok && xmlTextReaderRelaxNGSetSchema(reader, schema) == 0;
        // Reads to the end, since the verdict is asked for once the whole document has gone by.
        while (xmlTextReaderRead(reader) == 1) {
        }
        // The list holds the addresses of the two strings, so comparing pointers tells which one
        // was read.
        ok = ok && xmlTextReaderIsValid(reader) == (text == &good ? 1 : 0);
        xmlFreeTextReader(reader);
      }
      if (ok) right++;
      xmlRelaxNGFreeValidCtxt(v);
      xmlFreeDoc(g);
      xmlFreeDoc(b);
    });
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(right.load(), 8);
  // Freed only after the joins, because every context and reader refers to it.
  xmlRelaxNGFree(schema);
}

TEST(RelaxNGThreads, EightContextsShareOneSchematronSchema) {
  // number('x') is NaN, which never equals itself, so the assert fails for text that is not a
  // number.
  const std::string text =
      "<schema xmlns='http://purl.oclc.org/dsdl/schematron'><pattern id='p'><rule context='n'>"
      "<assert test='number(.) = number(.)'>not a number</assert><report test='. = 7'>seven</report>"
      "</rule></pattern></schema>";
  xmlSchematronParserCtxtPtr pctxt = xmlSchematronNewMemParserCtxt(text.data(), static_cast<int>(text.size()));
  xmlSchematronPtr schema = xmlSchematronParse(pctxt);
  xmlSchematronFreeParserCtxt(pctxt);
  ASSERT_NE(schema, nullptr);
  std::atomic<int> right{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; i++)
    threads.emplace_back([&right, schema, i] {
      std::string instance = "<a><n>" + std::to_string(i) + "</n><n>7</n><n>x</n></a>";
      xmlDocPtr doc = xmlReadMemory(instance.data(), static_cast<int>(instance.size()), nullptr, nullptr, 0);
      xmlSchematronValidCtxtPtr v = xmlSchematronNewValidCtxt(schema, XML_SCHEMATRON_OUT_ERROR);
      xmlSchematronSetValidStructuredErrors(v, ignore, nullptr);
      bool ok = true;
      // One failed assert (x) and one fired report (7), or two reports when this thread's number is 7.
      for (int round = 0; round < 50; round++) ok = ok && xmlSchematronValidateDoc(v, doc) == (i == 7 ? 3 : 2);
      if (ok) right++;
      xmlSchematronFreeValidCtxt(v);
      xmlFreeDoc(doc);
    });
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(right.load(), 8);
  xmlSchematronFree(schema);
}

}  // namespace

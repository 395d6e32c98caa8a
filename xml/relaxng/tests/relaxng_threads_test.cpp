// RELAX NG across threads: two first parses at once build the datatype registry once, and eight
// validation contexts share one loaded grammar.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "quorle/parser.h"
#include "quorle/relaxng.h"
#include "quorle/tree.h"

namespace {

const std::string kGrammar =
    "<element name='a' xmlns='http://relaxng.org/ns/structure/1.0' "
    "datatypeLibrary='http://www.w3.org/2001/XMLSchema-datatypes'><oneOrMore><element name='n'><data "
    "type='integer'/></element></oneOrMore></element>";

void ignore(void *, xmlErrorPtr) {}

xmlRelaxNGPtr load() {
  xmlRelaxNGParserCtxtPtr ctxt = xmlRelaxNGNewMemParserCtxt(kGrammar.data(), static_cast<int>(kGrammar.size()));
  xmlRelaxNGSetParserStructuredErrors(ctxt, ignore, nullptr);
  xmlRelaxNGPtr schema = xmlRelaxNGParse(ctxt);
  xmlRelaxNGFreeParserCtxt(ctxt);
  return schema;
}

TEST(RelaxNGThreads, TwoFirstParsesAtOnce) {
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
  ASSERT_NE(schema, nullptr);
  std::atomic<int> right{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; i++)
    threads.emplace_back([&right, schema, i] {
      std::string good = "<a><n>" + std::to_string(i) + "</n><n>7</n></a>";
      std::string bad = "<a><n>x" + std::to_string(i) + "</n></a>";
      xmlDocPtr g = xmlReadMemory(good.data(), static_cast<int>(good.size()), nullptr, nullptr, 0);
      xmlDocPtr b = xmlReadMemory(bad.data(), static_cast<int>(bad.size()), nullptr, nullptr, 0);
      xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
      xmlRelaxNGSetValidStructuredErrors(v, ignore, nullptr);
      bool ok = true;
      for (int round = 0; round < 50; round++)
        ok = ok && xmlRelaxNGValidateDoc(v, g) == 0 && xmlRelaxNGValidateDoc(v, b) > 0;
      if (ok) right++;
      xmlRelaxNGFreeValidCtxt(v);
      xmlFreeDoc(g);
      xmlFreeDoc(b);
    });
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(right.load(), 8);
  xmlRelaxNGFree(schema);
}

}  // namespace

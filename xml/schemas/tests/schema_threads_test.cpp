// Threads and the built-in registry: first uses from two threads at once build one registry, and
// eight threads check, compare and print values against it together; two threads make their first
// schemas at once; eight threads validate with their own contexts against one shared schema, and
// meet the types whose content models are built on first use at once.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "quorle/memory.h"
#include "quorle/parser.h"
#include "quorle/schema_types.h"
#include "quorle/schemas.h"

namespace {

// Casts without copying, so the bytes must outlive the call; a pointer from c_str() holds until
// its string is changed or destroyed.
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }
const xmlChar *kXsd = X("http://www.w3.org/2001/XMLSchema");

TEST(SchemaThreads, TwoFirstUsesAtOnceBuildOneRegistry) {
  for (int round = 0; round < 20; round++) {
    // Drops the registry so that every round has a first use to race on; without this just round 0
    // could build one. No worker is running here, since both threads of the round before were
    // joined.
    xmlSchemaCleanupTypes();
    // Both threads spin on this flag, so the time it takes to start the second one does not give
    // the first a head start.
    std::atomic<bool> go{false};
    // Each thread writes its own element, and the main thread reads them after the joins, so the
    // array needs no lock.
    xmlSchemaTypePtr seen[2] = {};
    std::thread a([&] {
      while (!go) {
      }
      seen[0] = xmlSchemaGetPredefinedType(X("token"), kXsd);
    });
    std::thread b([&] {
      while (!go) {
      }
      seen[1] = xmlSchemaGetBuiltInType(XML_SCHEMAS_TOKEN);
    });
    go = true;
    a.join();
    b.join();
    ASSERT_NE(seen[0], nullptr);
    // One thread looks the type up by name and the other by number. Two registries would hold two
    // token objects at different addresses, so equal pointers show that one was built.
    EXPECT_EQ(seen[0], seen[1]);
  }
}

TEST(SchemaThreads, EightThreadsShareTheRegistry) {
  // Builds the registry before any thread starts: this test is about sharing a finished registry,
  // not about the race to build it.
  xmlSchemaInitTypes();
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++) {
    // Takes t by value because the loop goes on changing it. The counter is taken by reference and
    // outlives the threads, which are joined before the test returns.
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 500; i++) {
        // Makes a different text for each thread and step, such as 3042.25 for t = 3 and i = 42.
        // It is already canonical, with no leading zero to drop and no trailing zero after the 25,
        // so the printed value can be compared with it directly.
        std::string text = std::to_string(t * 1000 + i) + ".25";
        xmlSchemaValPtr a = nullptr, b = nullptr;
        if (xmlSchemaValidatePredefinedType(xmlSchemaGetBuiltInType(XML_SCHEMAS_DECIMAL), X(text.c_str()), &a) != 0 ||
            xmlSchemaValidatePredefinedType(xmlSchemaGetPredefinedType(X("dateTime"), kXsd),
                                            X("2000-01-01T12:00:00+02:00"), &b) != 0)
          failures++;
        const xmlChar *canon = nullptr;
        // The left side is tested first, so canon is read just when the call has reported success.
        if (xmlSchemaGetCanonValue(a, &canon) != 0 || text != reinterpret_cast<const char *>(canon)) failures++;
        // The canonical text is a separate allocation that the caller frees, apart from the value
        // it was printed from.
        xmlFree(const_cast<xmlChar *>(canon));
        if (xmlSchemaCompareValues(a, a) != 0 || xmlSchemaCompareValues(b, b) != 0) failures++;
        xmlSchemaFreeValue(a);
        xmlSchemaFreeValue(b);
      }
    });
  }
  for (auto &th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST(SchemaThreads, TwoFirstSchemasAtOnce) {
  const std::string text =
      "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'><xs:simpleType name='s'><xs:restriction "
      "base='xs:decimal'><xs:maxInclusive value='9.5'/></xs:restriction></xs:simpleType><xs:element name='r'>"
      "<xs:complexType><xs:sequence><xs:element name='v' type='s' maxOccurs='3'/></xs:sequence></xs:complexType>"
      "</xs:element></xs:schema>";
  for (int round = 0; round < 10; round++) {
    // Empties the registry again, so that both parsers need xs:decimal, the base of type s, before
    // either has built it.
    xmlSchemaCleanupTypes();
    std::atomic<bool> go{false};
    std::atomic<int> compiled{0};
    // Copied into both threads, but its captures are references: the two copies share the text,
    // the flag and the counter, and each makes its own parser context and schema.
    auto compile = [&] {
      while (!go) {
      }
      xmlSchemaParserCtxtPtr ctxt = xmlSchemaNewMemParserCtxt(text.data(), static_cast<int>(text.size()));
      xmlSchemaPtr schema = xmlSchemaParse(ctxt);
      if (schema != nullptr) compiled++;
      xmlSchemaFree(schema);
      xmlSchemaFreeParserCtxt(ctxt);
    };
    std::thread a(compile), b(compile);
    go = true;
    a.join();
    b.join();
    EXPECT_EQ(compiled.load(), 2);
  }
}

TEST(SchemaThreads, EightThreadsValidateAgainstOneSchema) {
  const std::string text =
      "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'><xs:element name='r'><xs:complexType>"
      "<xs:sequence><xs:element name='e' maxOccurs='unbounded'><xs:complexType>"
      "<xs:attribute name='n' type='xs:int' use='required'/><xs:attribute name='d' type='xs:boolean' default='1'/>"
      "</xs:complexType></xs:element></xs:sequence></xs:complexType>"
      "<xs:unique name='u'><xs:selector xpath='e'/><xs:field xpath='@n'/></xs:unique></xs:element></xs:schema>";
  xmlSchemaParserCtxtPtr p = xmlSchemaNewMemParserCtxt(text.data(), static_cast<int>(text.size()));
  xmlSchemaPtr schema = xmlSchemaParse(p);
  // The schema does not depend on its parser context, which goes away before the threads start to
  // use the schema.
  xmlSchemaFreeParserCtxt(p);
  ASSERT_NE(schema, nullptr);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++) {
    threads.emplace_back([t, schema, &failures] {
      // One context per thread, used again for all 20 rounds, so a round must not see the key
      // values of the one before. Round 2 repeats n='0' to n='49' from round 1 and still has to
      // pass the unique constraint.
      xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(schema);
      for (int round = 0; round < 20; round++) {
        std::string instance = "<r>";
        for (int i = 0; i < 50; i++) instance += "<e n='" + std::to_string(i) + "'/>";
        // Every other round repeats a value: the unique constraint must see it.
        if (round % 2 == 1) instance += "<e n='" + std::to_string(t) + "'/>";
        instance += "</r>";
        xmlParserInputBufferPtr input = xmlParserInputBufferCreateMem(instance.data(),
                                                                      static_cast<int>(instance.size()), CHAR_ENC_NONE);
        xmlSchemaSetValidStructuredErrors(
            v, [](void *, xmlErrorPtr) {}, nullptr);
        int ret = xmlSchemaValidateStream(v, input, CHAR_ENC_NONE, nullptr, nullptr);
        // Odd rounds must give 1877, the result for the repeated value, and even rounds must not.
        // Thread 3 in round 1 adds a second n='3' to the values 0 to 49; t stays below 8, so the
        // added value is a repeat for every thread.
        if ((round % 2 == 1) != (ret == 1877)) failures++;
      }
      xmlSchemaFreeValidCtxt(v);
    });
  }
  for (auto &th : threads) th.join();
  EXPECT_EQ(failures, 0);
  // Freed after the joins, because all eight contexts point at this one schema.
  xmlSchemaFree(schema);
}

// The types of a chain of extensions before its last get their content models on first use: eight
// threads meeting them at once each see the one model.
TEST(SchemaThreads, EightThreadsMeetAChainsTypesFirst) {
  std::string text =
      "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'><xs:complexType name='t0'><xs:sequence>"
      "<xs:element name='e0'/></xs:sequence></xs:complexType>";
  constexpr int kTypes = 40;
  // Each type adds one element to its base, so t2 holds e0, e1, e2 in that order and the last
  // type, t39, holds forty elements.
  for (int i = 1; i < kTypes; i++)
    text += "<xs:complexType name='t" + std::to_string(i) + "'><xs:complexContent><xs:extension base='t" +
            std::to_string(i - 1) + "'><xs:sequence><xs:element name='e" + std::to_string(i) +
            "'/></xs:sequence></xs:extension></xs:complexContent></xs:complexType>";
  // The element is declared with the root of the chain, which lets an instance name any of the
  // forty types in xsi:type.
  text += "<xs:element name='x' type='t0'/></xs:schema>";
  for (int round = 0; round < 5; round++) {
    xmlSchemaParserCtxtPtr p = xmlSchemaNewMemParserCtxt(text.data(), static_cast<int>(text.size()));
    // Parses afresh in each round: a model is built once per schema, so a schema kept from the
    // last round would leave nothing to race on.
    xmlSchemaPtr schema = xmlSchemaParse(p);
    xmlSchemaFreeParserCtxt(p);
    ASSERT_NE(schema, nullptr);
    std::atomic<bool> go{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++) {
      threads.emplace_back([schema, &go, &failures] {
        while (!go) {
        }
        xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(schema);
        xmlSchemaSetValidStructuredErrors(
            v, [](void *, xmlErrorPtr) {}, nullptr);
        // All threads walk the types in the same order, which makes them likely to reach a type
        // not yet used at about the same time.
        for (int type = 0; type < kTypes; type++) {
          // The type's own content, then one element short of it.
          std::string children;
          for (int i = 0; i <= type; i++) children += "<e" + std::to_string(i) + "/>";
          for (bool whole : {true, false}) {
            // Cutting at the last '<' removes the last element: for type 2, <e0/><e1/><e2/>
            // becomes <e0/><e1/>. For type 0 nothing is left and x is empty, which is also too
            // short.
            const std::string instance = "<x xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' xsi:type='t" +
                                         std::to_string(type) + "'>" +
                                         (whole ? children : children.substr(0, children.rfind('<'))) + "</x>";
            xmlParserInputBufferPtr input = xmlParserInputBufferCreateMem(
                instance.data(), static_cast<int>(instance.size()), CHAR_ENC_NONE);
            const int ret = xmlSchemaValidateStream(v, input, CHAR_ENC_NONE, nullptr, nullptr);
            // The whole content must give 0 and the short one 1871. A thread that met a half-built
            // model, or the model of another type in the chain, would get one of the two wrong.
            if (ret != (whole ? 0 : 1871)) failures++;
          }
        }
        xmlSchemaFreeValidCtxt(v);
      });
    }
    go = true;
    for (auto &th : threads) th.join();
    EXPECT_EQ(failures, 0);
    xmlSchemaFree(schema);
  }
}

}  // namespace

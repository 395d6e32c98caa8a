// Which schema documents a construction reads: the main one, imports shared per namespace,
// includes per target namespace with chameleons read once per including namespace, and the
// refusals of documents that refer to themselves or are both imported and included.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "model/parser_context.h"
#include "parse/buckets.h"
#include "parse/documents.h"
#include "quorle/errors.h"
#include "quorle/hash.h"

namespace {

using namespace quorle::schemas;

// Drives addSchemaDoc with tiny schema documents, kept in memory or written to a fresh temporary
// directory, and checks the bucket, return code and messages it gives. The fixture joins a parser
// context, its construction context and an empty main schema. loadMain has to run before add,
// because add takes the including namespace from the constructor's current bucket. Some tests then
// move that current bucket by hand, so that the next request seems to come from a nested document.
// Library errors and parser context errors land in one shared list, which SetUp empties.
const xmlChar *X(const char *s) { return reinterpret_cast<const xmlChar *>(s); }

// Each entry reads "level code text", so "1 3083 ..." is a warning and "2 3069 ..." an error.
std::vector<std::string> messages;
void record(void *, xmlErrorPtr e) {
  messages.push_back(std::to_string(e->level) + " " + std::to_string(e->code) + " " +
                     (e->message != nullptr ? e->message : ""));
}

std::string schemaText(const char *targetNamespace) {
  std::string text = "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'";
  // A null namespace leaves the attribute out altogether, which is what makes the document a
  // chameleon.
  if (targetNamespace != nullptr) text += std::string(" targetNamespace='") + targetNamespace + "'";
  return text + "/>";
}

class SchemaBuckets : public ::testing::Test {
 protected:
  void SetUp() override {
    messages.clear();
    xmlSetStructuredErrorFunc(nullptr, record);
    // mkdtemp replaces the X characters in place, so the template has to be a writable array, and
    // dir_ can be set only after the call.
    char dir[] = "/tmp/schema_buckets_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    // The one-byte text only serves to create the context. The tests pass their documents to
    // addSchemaDoc and never run xmlSchemaParse on it.
    ctxt_ = xmlSchemaNewMemParserCtxt("x", 1);
    ASSERT_NE(ctxt_, nullptr);
    xmlSchemaSetParserStructuredErrors(ctxt_, record, nullptr);
    ctxt_->constructor = constructionCtxtCreate(ctxt_->dict);
    // TearDown frees the schema and the parser context but not the construction context, which
    // this flag leaves to the parser context.
    ctxt_->ownsConstructor = 1;
    ASSERT_NE(ctxt_->constructor, nullptr);
    schema_ = newSchema(ctxt_);
    ctxt_->constructor->mainSchema = schema_;
  }
  void TearDown() override {
    xmlSchemaFree(schema_);
    xmlSchemaFreeParserCtxt(ctxt_);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    // rmdir removes only an empty directory, so a test that writes a file without recording it in
    // files_ would leave the directory behind.
    for (const std::string &f : files_) unlink(f.c_str());
    rmdir(dir_.c_str());
  }
  // Writes a schema document and gives its location, interned as the parsers intern locations.
  const xmlChar *file(const char *name, const char *targetNamespace) {
    std::string path = dir_ + "/" + name;
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before a reader opens it.
    std::ofstream(path) << schemaText(targetNamespace);
    files_.push_back(path);
    return location(name);
  }
  // The same name gives the same dictionary pointer each time. The file need not exist, which the
  // test with missing.xsd relies on.
  const xmlChar *location(const char *name) { return xmlDictLookup(ctxt_->dict, X((dir_ + "/" + name).c_str()), -1); }
  xmlSchemaBucket *loadMain(const char *targetNamespace) {
    std::string text = schemaText(targetNamespace);
    // The fixture keeps the text so that the buffer outlives this call; a pointer into the local
    // string would dangle after the return.
    mainText_ = text;
    xmlSchemaBucket *main = nullptr;
    EXPECT_EQ(addSchemaDoc(ctxt_, BucketKind::Main, nullptr, nullptr, mainText_.data(),
                           static_cast<int>(mainText_.size()), nullptr, nullptr, nullptr, &main),
              0);
    // add reads its source namespace from this bucket, and the tests expect new relations and
    // import ownership to be attached to it.
    ctxt_->constructor->bucket = main;
    return main;
  }
  // No buffer is passed, so the document can only come from the location. The ns argument is the
  // imported namespace and stays null for includes and redefines.
  int add(BucketKind kind, const xmlChar *location, const xmlChar *ns, xmlSchemaBucket **out) {
    const xmlChar *source = ctxt_->constructor->bucket->targetNamespace;
    return addSchemaDoc(ctxt_, kind, location, nullptr, nullptr, 0, nullptr, source, ns, out);
  }
  // Counts requests rather than documents: a reused bucket still gets a relation of its own.
  int relations(const xmlSchemaBucket *b) {
    int n = 0;
    for (const xmlSchemaRelation *rel = b->relations; rel != nullptr; rel = rel->next) n++;
    return n;
  }
  // The list pointer may still be null when no include has been recorded, which counts as zero.
  int includes() {
    auto *list = static_cast<xmlSchemaItemList *>(schema_->includes);
    return list != nullptr ? list->nbItems : 0;
  }

  std::string dir_, mainText_;
  std::vector<std::string> files_;
  xmlSchemaParserCtxtPtr ctxt_ = nullptr;
  xmlSchemaPtr schema_ = nullptr;
};

TEST_F(SchemaBuckets, TheMainDocumentIsTheFirstBucketAndGivesTheSchemaItsNamespace) {
  xmlSchemaBucket *main = loadMain("urn:main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->kind, BucketKind::Main);
  EXPECT_EQ(main->schema, schema_);
  EXPECT_EQ(ctxt_->constructor->mainBucket, main);
  EXPECT_STREQ(reinterpret_cast<const char *>(schema_->targetNamespace), "urn:main");
  // A document read from memory has no location, so the bucket carries this fixed name instead.
  EXPECT_STREQ(reinterpret_cast<const char *>(main->schemaLocation), "in_memory_buffer");
  EXPECT_EQ(main->imported, 1);
  EXPECT_EQ(main->located, 1);
  // The main bucket is filed under its own target namespace in the same table that holds the
  // imports.
  EXPECT_EQ(xmlHashLookup(schema_->schemasImports, X("urn:main")), main);

  // A second main document is refused with -1 and leaves the result null, even though its text is
  // the same as the first.
  xmlSchemaBucket *again = nullptr;
  EXPECT_EQ(addSchemaDoc(ctxt_, BucketKind::Main, nullptr, nullptr, mainText_.data(),
                         static_cast<int>(mainText_.size()), nullptr, nullptr, nullptr, &again),
            -1);
  EXPECT_EQ(again, nullptr);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "2 3069 Internal error: xmlSchemaBucketCreate, main bucket but it's not the first one.\n");
}

TEST_F(SchemaBuckets, AnIncludeCannotBeTheFirstBucket) {
  const xmlChar *inc = file("inc.xsd", "urn:main");
  xmlSchemaBucket *got = nullptr;
  // Called directly because add would read the current bucket, which only loadMain sets.
  EXPECT_EQ(addSchemaDoc(ctxt_, BucketKind::Include, inc, nullptr, nullptr, 0, nullptr, nullptr, nullptr, &got), -1);
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(messages.back(),
            "2 3069 Internal error: xmlSchemaBucketCreate, first bucket but it's an include or redefine.\n");
}

TEST_F(SchemaBuckets, IncludesAreReadOnceAndOwnedByTheirImport) {
  xmlSchemaBucket *main = loadMain("urn:main");
  const xmlChar *inc = file("inc.xsd", "urn:main");
  xmlSchemaBucket *first = nullptr, *second = nullptr;
  ASSERT_EQ(add(BucketKind::Include, inc, nullptr, &first), 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->kind, BucketKind::Include);
  EXPECT_EQ(first->ownerImport, main);
  EXPECT_EQ(first->imported, 0);
  // The redefine finds the bucket the include made. It adds a second relation, of kind 3, but no
  // second entry in the list of includes.
  ASSERT_EQ(add(BucketKind::Redefine, inc, nullptr, &second), 0);
  EXPECT_EQ(second, first);
  EXPECT_EQ(relations(main), 2);
  EXPECT_EQ(main->relations->bucket, first);
  EXPECT_EQ(main->relations->next->kind, 3);
  EXPECT_EQ(includes(), 1);
  EXPECT_TRUE(messages.empty());
}

TEST_F(SchemaBuckets, AChameleonIsReadOncePerIncludingNamespace) {
  xmlSchemaBucket *main = loadMain("urn:a");
  const xmlChar *cham = file("cham.xsd", nullptr);
  xmlSchemaBucket *forA = nullptr, *againA = nullptr, *forB = nullptr, *againB = nullptr;
  ASSERT_EQ(add(BucketKind::Include, cham, nullptr, &forA), 0);
  forA->targetNamespace = main->targetNamespace;  // what parsing the include gives it
  ASSERT_EQ(add(BucketKind::Include, cham, nullptr, &againA), 0);
  EXPECT_EQ(againA, forA);

  const xmlChar *b = xmlDictLookup(ctxt_->dict, X("urn:b"), -1);
  xmlSchemaBucket *importB = nullptr;
  ASSERT_EQ(add(BucketKind::Import, file("b.xsd", "urn:b"), b, &importB), 0);
  // From here on includes come from b.xsd, so the new chameleon bucket should belong to importB
  // and not to main.
  ctxt_->constructor->bucket = importB;
  auto including = [&](xmlSchemaBucket **out) {
    return addSchemaDoc(ctxt_, BucketKind::Include, cham, nullptr, nullptr, 0, nullptr, b, nullptr, out);
  };
  ASSERT_EQ(including(&forB), 0);
  ASSERT_NE(forB, nullptr);
  // One file gives two buckets here, because a chameleon takes on the namespace of whoever
  // includes it.
  EXPECT_NE(forB, forA);
  EXPECT_EQ(forA->ownerImport, main);
  EXPECT_EQ(forB->ownerImport, importB);
  forB->targetNamespace = b;
  ASSERT_EQ(including(&againB), 0);
  EXPECT_EQ(againB, forB);
  // Four include requests made two buckets, one for urn:a and one for urn:b.
  EXPECT_EQ(includes(), 2);
}

TEST_F(SchemaBuckets, ImportsShareOneDocumentPerNamespace) {
  xmlSchemaBucket *main = loadMain("urn:main");
  const xmlChar *one = file("one.xsd", "urn:i");
  const xmlChar *two = file("two.xsd", "urn:i");
  const xmlChar *ns = xmlDictLookup(ctxt_->dict, X("urn:i"), -1);
  xmlSchemaBucket *first = nullptr, *second = nullptr, *same = nullptr;
  ASSERT_EQ(add(BucketKind::Import, one, ns, &first), 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->kind, BucketKind::Import);
  ASSERT_NE(first->schema, nullptr);
  // An import gets a schema record of its own, whereas the main bucket uses the fixture's.
  EXPECT_NE(first->schema, schema_);
  EXPECT_EQ(first->schema->targetNamespace, ns);
  EXPECT_EQ(xmlHashLookup(schema_->schemasImports, ns), first);
  ASSERT_EQ(add(BucketKind::Import, one, ns, &same), 0);
  EXPECT_EQ(same, first);
  EXPECT_TRUE(messages.empty());

  // A second location for a known namespace is not an error: the call returns 0, hands back the
  // first bucket and only warns, so nberrors stays 0.
  ASSERT_EQ(add(BucketKind::Import, two, ns, &second), 0);
  EXPECT_EQ(second, first);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "1 3083 Skipping import of schema located at '" +
                             std::string(reinterpret_cast<const char *>(two)) +
                             "' for the namespace 'urn:i', since this namespace was already imported with the schema "
                             "located at '" +
                             std::string(reinterpret_cast<const char *>(one)) + "'.\n");
  EXPECT_EQ(ctxt_->reporter.nberrors, 0);
  // All three import requests left a relation, though only one.xsd got a bucket.
  EXPECT_EQ(relations(main), 3);
}

TEST_F(SchemaBuckets, AnImportWithoutLocationOrDocumentGivesNoBucket) {
  xmlSchemaBucket *main = loadMain("urn:main");
  const xmlChar *ns = xmlDictLookup(ctxt_->dict, X("urn:i"), -1);
  // Starting from a non-null pointer shows that the call itself clears the result.
  xmlSchemaBucket *got = main;
  EXPECT_EQ(add(BucketKind::Import, nullptr, ns, &got), 0);
  EXPECT_EQ(got, nullptr);
  ASSERT_EQ(relations(main), 1);
  EXPECT_EQ(main->relations->importNamespace, ns);
  EXPECT_EQ(main->relations->bucket, nullptr);
  got = main;
  // For an import, a document that cannot be found is no error: the result is 0 with no bucket.
  EXPECT_EQ(add(BucketKind::Import, location("missing.xsd"), ns, &got), 0);
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(ctxt_->reporter.nberrors, 0);
}

TEST_F(SchemaBuckets, RefusedReusesGetTheKindsCode) {
  xmlSchemaBucket *main = loadMain("urn:main");
  const xmlChar *inc = file("inc.xsd", "urn:main");
  const xmlChar *imp = file("imp.xsd", "urn:i");
  const xmlChar *ns = xmlDictLookup(ctxt_->dict, X("urn:i"), -1);
  xmlSchemaBucket *included = nullptr, *imported = nullptr, *got = nullptr;
  ASSERT_EQ(add(BucketKind::Include, inc, nullptr, &included), 0);
  ASSERT_EQ(add(BucketKind::Import, imp, ns, &imported), 0);
  messages.clear();

  // A refusal returns the error code and still hands back the bucket that stood in the way.
  EXPECT_EQ(add(BucketKind::Import, inc, ns, &got), 3082);
  EXPECT_EQ(got, included);
  EXPECT_EQ(add(BucketKind::Include, imp, nullptr, &got), 3050);
  EXPECT_EQ(got, imported);
  // The text matches the refused include's, but a redefine has its own code, 3081 instead of 3050.
  EXPECT_EQ(add(BucketKind::Redefine, imp, nullptr, &got), 3081);
  // With inc.xsd as the current document, including it again is a reference to itself.
  ctxt_->constructor->bucket = included;
  EXPECT_EQ(add(BucketKind::Include, inc, nullptr, &got), 3050);
  EXPECT_EQ(got, included);
  const std::vector<std::string> expected = {
      "2 3082 The schema document '" + std::string(reinterpret_cast<const char *>(inc)) +
          "' cannot be imported, since it was already included or redefined.\n",
      "2 3050 The schema document '" + std::string(reinterpret_cast<const char *>(imp)) +
          "' cannot be included or redefined, since it was already imported.\n",
      "2 3081 The schema document '" + std::string(reinterpret_cast<const char *>(imp)) +
          "' cannot be included or redefined, since it was already imported.\n",
      "2 3050 The schema must not import/include/redefine itself.\n",
  };
  EXPECT_EQ(messages, expected);
  // Two accepted requests and three refused ones make five.
  EXPECT_EQ(relations(main), 5);  // the self-reference adds none
}

TEST_F(SchemaBuckets, AMalformedIncludeIsReportedAndMakesNoBucket) {
  loadMain("urn:main");
  std::string path = dir_ + "/bad.xsd";
  // The root element is never closed, so the document is not well formed.
  std::ofstream(path) << "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>";
  files_.push_back(path);
  xmlSchemaBucket *got = nullptr;
  // Unlike a missing import, a document that exists but does not parse fails the call, here with
  // 3067.
  EXPECT_EQ(add(BucketKind::Include, location("bad.xsd"), nullptr, &got), 3067);
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(includes(), 0);
}

}  // namespace

// The RELAX NG test suite: every incorrect schema must be refused and every correct one must load.
// Each case's resources are written out with the schema, so includes and externalRefs resolve.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "quorle/errors.h"
#include "quorle/parser.h"
#include "quorle/relaxng.h"
#include "quorle/save.h"
#include "quorle/tree.h"
#include "quorle/xmlreader.h"

namespace {

// Runs a file of RELAX NG cases and counts how many schemas and instances are judged as the file
// says. runCases goes through the suite, gives each case a numbered directory, writes its files
// there and loads the schema from disk. Where the schema loads, judgeInstances validates the
// case's documents as trees and compares that verdict with the streaming reader's on the same
// text. Results gather in one Score, and the test checks it after the directories are removed.
const std::string kSuite = std::string(TEST_SHARED_DIR) + "/corpora/relaxng/spectest.xml";
// Equal to the number of cases the test expects, so a single schema judged wrongly fails it.
constexpr int kFloor = 380;
constexpr int kInstanceFloor = 580;

// Compares the local name alone; the namespace is not looked at.
bool is(const xmlNode *n, const char *name) {
  return n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, reinterpret_cast<const xmlChar *>(name));
}

xmlNodePtr firstElement(xmlNodePtr n) {
  for (xmlNodePtr c = n->children; c != nullptr; c = c->next)
    if (c->type == XML_ELEMENT_NODE) return c;
  return nullptr;
}

// A missing attribute and an empty one both give an empty string.
std::string attr(xmlNodePtr n, const char *name) {
  xmlChar *v = xmlGetProp(n, reinterpret_cast<const xmlChar *>(name));
  std::string out = v != nullptr ? reinterpret_cast<char *>(v) : "";
  xmlFree(v);
  return out;
}

// Writes the first element under node as a document of its own.
void writeElement(xmlNodePtr node, const std::filesystem::path &file) {
  xmlNodePtr elem = firstElement(node);
  xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar *>("1.0"));
  // Without an element the document is still written, just without a root.
  if (elem != nullptr) {
    // A deep copy keeps the suite's own tree intact. Namespaces declared on ancestors in the suite
    // must then be declared within the new document, which the next call sees to.
    xmlDocSetRootElement(doc, xmlDocCopyNode(elem, doc, 1));
    xmlReconciliateNs(doc, xmlDocGetRootElement(doc));
  }
  xmlSaveFile(file.c_str(), doc);
  xmlFreeDoc(doc);
}

void writeResources(xmlNodePtr node, const std::filesystem::path &dir) {
  for (xmlNodePtr c = node->children; c != nullptr; c = c->next) {
    if (is(c, "resource")) {
      writeElement(c, dir / attr(c, "name"));
    } else if (is(c, "dir")) {
      // The directory has to exist before files are saved into it. A resource x inside a dir named
      // sub ends up at sub/x under the case's directory.
      std::filesystem::create_directories(dir / attr(c, "name"));
      writeResources(c, dir / attr(c, "name"));
    }
  }
}

// Many cases are meant to fail, so their messages are dropped and the verdicts alone count.
void ignore(void *, xmlErrorPtr) {}

struct Score {
  int passed = 0;
  int total = 0;
  std::vector<std::string> failed;
  int instancesPassed = 0;
  int instances = 0;
  std::vector<std::string> instancesFailed;
  // Instances the streaming reader judged otherwise than the tree validator.
  std::vector<std::string> streamedDiffer;
};

// The reader's verdict on a document's text, validating progressively: 0 valid, 1 not.
int judgeStreamed(const xmlChar *text, int size, xmlRelaxNGPtr schema) {
  xmlTextReaderPtr reader = xmlReaderForMemory(reinterpret_cast<const char *>(text), size, nullptr, nullptr, 0);
  xmlTextReaderSetStructuredErrorHandler(reader, ignore, nullptr);
  // The schema must be set before the first read. If that fails, nothing is read and ret stays
  // nonzero, which gives the verdict 1.
  int ret = xmlTextReaderRelaxNGSetSchema(reader, schema);
  if (ret == 0) {
    // Read returns 1 for each node, 0 at the end and a negative number on an error. The body is
    // empty because validation happens while reading.
    while ((ret = xmlTextReaderRead(reader)) == 1) {
    }
  }
  int valid = xmlTextReaderIsValid(reader);
  xmlFreeTextReader(reader);
  // Valid needs both: the text was read to its end, and the reader found no violation.
  return ret == 0 && valid == 1 ? 0 : 1;
}

// Whether the reader judges a document's text as the tree validator judges the text parsed again
// (the written text is what both see: a namespace may be written differently from the tree's).
bool streamedAgrees(xmlDocPtr doc, xmlRelaxNGPtr schema) {
  xmlChar *text = nullptr;
  int size = 0;
  xmlDocDumpMemory(doc, &text, &size);
  xmlDocPtr again = xmlReadMemory(reinterpret_cast<const char *>(text), size, nullptr, nullptr, 0);
  xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
  xmlRelaxNGSetValidStructuredErrors(v, ignore, nullptr);
  // All nonzero results become 1, so the two verdicts can be compared directly.
  int tree = xmlRelaxNGValidateDoc(v, again) == 0 ? 0 : 1;
  xmlRelaxNGFreeValidCtxt(v);
  xmlFreeDoc(again);
  bool agrees = judgeStreamed(text, size, schema) == tree;
  // Freed last, because the reader works on this buffer.
  xmlFree(text);
  return agrees;
}

// Validates each valid and invalid instance of a case against its compiled schema.
void judgeInstances(xmlNodePtr testCase, xmlRelaxNGPtr schema, const std::string &name, Score *score) {
  // Counts valid and invalid instances together: a valid one followed by an invalid one in case 12
  // are named 12/valid0 and 12/invalid1.
  int n = 0;
  for (xmlNodePtr k = testCase->children; k != nullptr; k = k->next) {
    if (!is(k, "valid") && !is(k, "invalid")) continue;
    xmlNodePtr elem = firstElement(k);
    xmlDocPtr doc = xmlNewDoc(reinterpret_cast<const xmlChar *>("1.0"));
    if (elem != nullptr) {
      xmlDocSetRootElement(doc, xmlDocCopyNode(elem, doc, 1));
      xmlReconciliateNs(doc, xmlDocGetRootElement(doc));
    }
    xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
    xmlRelaxNGSetValidStructuredErrors(v, ignore, nullptr);
    int ret = xmlRelaxNGValidateDoc(v, doc);
    xmlRelaxNGFreeValidCtxt(v);
    std::string id = name + (is(k, "valid") ? "/valid" : "/invalid") + std::to_string(n);
    // A document without a root has no text the reader could parse, so it is judged by the tree
    // validator alone.
    if (elem != nullptr && !streamedAgrees(doc, schema)) score->streamedDiffer.push_back(id);
    xmlFreeDoc(doc);
    score->instances++;
    // Zero means valid; any other result counts as a verdict of invalid.
    if ((ret == 0) == is(k, "valid")) score->instancesPassed++;
    else score->instancesFailed.push_back(id);
    n++;
  }
}

void runCases(xmlNodePtr suite, const std::filesystem::path &root, Score *score, int *serial) {
  for (xmlNodePtr c = suite->children; c != nullptr; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    // Other elements are searched for cases at any depth. The shared serial keeps directory names
    // unique across these calls.
    if (!is(c, "testCase")) {
      runCases(c, root, score, serial);
      continue;
    }
    // The serial is already one ahead after this line, so the case's own number is *serial - 1
    // below.
    std::filesystem::path dir = root / std::to_string((*serial)++);
    std::filesystem::create_directories(dir);
    writeResources(c, dir);
    std::string section;
    bool correct = false;
    for (xmlNodePtr k = c->children; k != nullptr; k = k->next) {
      // The first section with text is kept; it is used in the failure message.
      if (is(k, "section") && section.empty()) {
        xmlChar *s = xmlNodeGetContent(k);
        section = reinterpret_cast<char *>(s);
        xmlFree(s);
      }
      if (is(k, "correct") || is(k, "incorrect")) {
        correct = is(k, "correct");
        writeElement(k, dir / "schema.rng");
      }
    }
    xmlRelaxNGParserCtxtPtr ctxt = xmlRelaxNGNewParserCtxt((dir / "schema.rng").c_str());
    xmlRelaxNGSetParserStructuredErrors(ctxt, ignore, nullptr);
    xmlRelaxNGPtr schema = xmlRelaxNGParse(ctxt);
    xmlRelaxNGFreeParserCtxt(ctxt);
    score->total++;
    // A schema that was refused has its instances left out of the count, so a wrong refusal also
    // lowers the number of instances judged right.
    if (schema != nullptr) judgeInstances(c, schema, std::to_string(*serial - 1), score);
    if ((schema != nullptr) == correct) score->passed++;
    else
      score->failed.push_back(std::to_string(*serial - 1) + (correct ? " correct" : " incorrect") + " (section " +
                              section + ")");
    xmlRelaxNGFree(schema);
  }
}

TEST(RelaxNGConformance, SchemasAreJudgedAsTheSuiteSays) {
  if (!std::filesystem::exists(kSuite)) GTEST_SKIP() << "no " << kSuite;
  // The global handler takes messages raised outside the contexts that have their own; it is reset
  // below so later tests are not affected.
  xmlSetStructuredErrorFunc(nullptr, ignore);
  // Entity references are replaced by their content, so the cases appear as plain elements in the
  // tree.
  xmlDocPtr suite = xmlReadFile(kSuite.c_str(), nullptr, XML_PARSE_SUBST_ENTITIES);
  ASSERT_NE(suite, nullptr);
  // The process id keeps runs at the same time out of each other's directories.
  std::filesystem::path root = std::filesystem::temp_directory_path() / ("rng-suite-" + std::to_string(getpid()));
  Score score;
  int serial = 0;
  runCases(xmlDocGetRootElement(suite), root, &score, &serial);
  std::filesystem::remove_all(root);
  xmlFreeDoc(suite);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  std::string failed;
  for (const std::string &f : score.failed) failed += " " + f;
  printf("RELAX NG schemas judged right: %d of %d\n", score.passed, score.total);
  EXPECT_EQ(score.total, 380);  // five of the 385 cases are commented out
  EXPECT_GE(score.passed, kFloor) << "wrong:" << failed;
  std::string instancesFailed;
  for (const std::string &f : score.instancesFailed) instancesFailed += " " + f;
  printf("RELAX NG instances judged right: %d of %d\n", score.instancesPassed, score.instances);
  printf("wrong instances:%s\n", instancesFailed.c_str());
  EXPECT_GE(score.instancesPassed, kInstanceFloor) << "wrong:" << instancesFailed;
  std::string streamed;
  for (const std::string &f : score.streamedDiffer) streamed += " " + f;
  // This is about agreement, not correctness: an instance both judge wrongly the same way lowers
  // the count above but is not listed here.
  EXPECT_TRUE(score.streamedDiffer.empty()) << "the reader judged otherwise:" << streamed;
  printf("wrong:%s\n", failed.c_str());
}

}  // namespace

// The W3C XML Schema test sets (sun and boeing): each schema test's first document must compile
// when the set calls it valid and be refused when it calls it invalid, and each instance test's
// document must validate, against its group's schema, as the set expects. The scores are printed;
// the tests fail when they fall below the floors reached so far, so regressions show.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "quorle/errors.h"
#include "quorle/parser.h"
#include "quorle/schemas.h"
#include "quorle/tree.h"

namespace {

constexpr int kFloor = 686;
constexpr int kInstanceFloor = 922;
const std::string kCorpus = std::string(TEST_SHARED_DIR) + "/corpora/xsdtests/";
const xmlChar *const kLink = BAD_CAST "http://www.w3.org/1999/xlink";

void quiet(void *, xmlErrorPtr) {}
std::string firstError;
void keepFirst(void *, xmlErrorPtr e) {
  if (firstError.empty() && e->level >= XML_ERR_ERROR && e->message != nullptr)
    firstError = std::to_string(e->domain) + ":" + std::to_string(e->code) + " " + e->message;
}

struct SchemaCase {
  std::string set;
  std::string name;
  std::string path;
  bool valid;
  std::string schema;  // instance tests: the group's schema document
};

std::string expectedValidity(const xmlNode *test, bool *found) {
  std::string out;
  for (const xmlNode *part = test->children; part != nullptr; part = part->next) {
    if (part->type != XML_ELEMENT_NODE || !xmlStrEqual(part->name, BAD_CAST "expected")) continue;
    // This library follows XML Schema 1.0 where the versions disagree.
    xmlChar *version = xmlGetProp(part, BAD_CAST "version");
    const bool other = version != nullptr && !xmlStrEqual(version, BAD_CAST "1.0");
    xmlFree(version);
    if (other) continue;
    xmlChar *validity = xmlGetProp(part, BAD_CAST "validity");
    out = validity != nullptr ? reinterpret_cast<char *>(validity) : "";
    xmlFree(validity);
    *found = true;
  }
  return out;
}

std::string href(const xmlNode *test, const char *part, const std::string &base) {
  for (xmlNodePtr p = test->children; p != nullptr; p = p->next) {
    if (p->type != XML_ELEMENT_NODE || !xmlStrEqual(p->name, BAD_CAST part)) continue;
    xmlChar *h = xmlGetNsProp(p, BAD_CAST "href", kLink);
    std::string out = h != nullptr ? base + reinterpret_cast<char *>(h) : "";
    xmlFree(h);
    return out;
  }
  return "";
}

bool named(const xmlNode *n, const char *name) {
  return n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, BAD_CAST name);
}

void collect(const std::string &testSet, std::vector<SchemaCase> &out, std::vector<SchemaCase> *instances = nullptr) {
  xmlDocPtr doc = xmlReadFile(testSet.c_str(), nullptr, XML_PARSE_NO_NETWORK);
  ASSERT_NE(doc, nullptr) << testSet;
  const std::string base = std::filesystem::path(testSet).parent_path().string() + "/";
  for (xmlNodePtr group = xmlDocGetRootElement(doc)->children; group != nullptr; group = group->next) {
    if (!named(group, "testGroup")) continue;
    std::string schema;
    for (xmlNodePtr test = group->children; test != nullptr; test = test->next) {
      if (named(test, "schemaTest") && schema.empty()) schema = href(test, "schemaDocument", base);
      if (instances != nullptr && named(test, "instanceTest")) {
        bool found = false;
        std::string validity = expectedValidity(test, &found);
        xmlChar *name = xmlGetProp(test, BAD_CAST "name");
        SchemaCase c{std::filesystem::path(testSet).stem().string(), name != nullptr ? (char *)name : "",
                     href(test, "instanceDocument", base), validity == "valid", schema};
        xmlFree(name);
        if (found && !c.path.empty() && !schema.empty()) instances->push_back(c);
      }
      if (!named(test, "schemaTest")) continue;
      SchemaCase c{std::filesystem::path(testSet).stem().string(), "", "", false, ""};
      xmlChar *name = xmlGetProp(test, BAD_CAST "name");
      c.name = name != nullptr ? reinterpret_cast<char *>(name) : "";
      xmlFree(name);
      for (xmlNodePtr part = test->children; part != nullptr; part = part->next) {
        if (named(part, "schemaDocument") && c.path.empty()) {
          xmlChar *href = xmlGetNsProp(part, BAD_CAST "href", kLink);
          if (href != nullptr) c.path = base + reinterpret_cast<char *>(href);
          xmlFree(href);
        } else if (named(part, "expected")) {
          // This library follows XML Schema 1.0 where the versions disagree.
          xmlChar *version = xmlGetProp(part, BAD_CAST "version");
          const bool other = version != nullptr && !xmlStrEqual(version, BAD_CAST "1.0");
          xmlFree(version);
          if (other) continue;
          xmlChar *validity = xmlGetProp(part, BAD_CAST "validity");
          c.valid = xmlStrEqual(validity, BAD_CAST "valid");
          xmlFree(validity);
        }
      }
      if (!c.path.empty()) out.push_back(c);
    }
  }
  xmlFreeDoc(doc);
}

bool compiles(const std::string &path) {
  xmlSchemaParserCtxtPtr ctxt = xmlSchemaNewParserCtxt(path.c_str());
  firstError.clear();
  xmlSchemaSetParserStructuredErrors(ctxt, keepFirst, nullptr);
  xmlSchemaPtr schema = xmlSchemaParse(ctxt);
  xmlSchemaFreeParserCtxt(ctxt);
  xmlSchemaFree(schema);
  return schema != nullptr;
}

TEST(SchemaConformance, SchemaTestsOfTheSunAndBoeingSets) {
  if (!std::filesystem::exists(kCorpus)) GTEST_SKIP() << "no schema test suite at " << kCorpus;
  xmlSetStructuredErrorFunc(nullptr, quiet);
  std::vector<SchemaCase> cases;
  for (const char *set : {"sunMeta", "boeingMeta"})
    for (const auto &entry : std::filesystem::directory_iterator(kCorpus + set))
      if (entry.path().extension() == ".testSet") collect(entry.path().string(), cases);
  int passed = 0, validPassed = 0, validTotal = 0;
  std::string failures;
  xmlSetStructuredErrorFunc(nullptr, keepFirst);
  for (const SchemaCase &c : cases) {
    const bool ok = compiles(c.path) == c.valid;
    passed += ok;
    validTotal += c.valid;
    validPassed += ok && c.valid;
    if (!ok)
      failures += "  " + c.set + "/" + c.name +
                  (c.valid ? " (valid) " + c.path + " " + firstError + "\n" : " (invalid)\n");
  }
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  printf("schema tests: %d of %zu as expected (valid schemas %d of %d, invalid %d of %zu)\n", passed, cases.size(),
         validPassed, validTotal, passed - validPassed, cases.size() - validTotal);
  if (getenv("SCHEMA_CONFORMANCE_LIST") != nullptr) printf("%s", failures.c_str());
  EXPECT_GE(passed, kFloor);
}

// Validity of an instance against its compiled schema; a schema that does not compile or an
// instance that does not parse counts as invalid.
bool instanceValid(const SchemaCase &c, bool *streamAgrees) {
  xmlSchemaParserCtxtPtr pctxt = xmlSchemaNewParserCtxt(c.schema.c_str());
  xmlSchemaSetParserStructuredErrors(pctxt, quiet, nullptr);
  xmlSchemaPtr schema = xmlSchemaParse(pctxt);
  xmlSchemaFreeParserCtxt(pctxt);
  if (schema == nullptr) return false;
  bool valid = false;
  xmlDocPtr doc = xmlReadFile(c.path.c_str(), nullptr, XML_PARSE_NO_NETWORK | XML_PARSE_SUBST_ENTITIES);
  if (doc != nullptr) {
    xmlSchemaValidCtxtPtr vctxt = xmlSchemaNewValidCtxt(schema);
    firstError.clear();
    xmlSchemaSetValidStructuredErrors(vctxt, keepFirst, nullptr);
    valid = xmlSchemaValidateDoc(vctxt, doc) == 0;
    xmlSchemaFreeValidCtxt(vctxt);
    xmlFreeDoc(doc);
  }
  // Entities aside, the stream driver must reach the tree driver's verdict.
  xmlSchemaValidCtxtPtr vctxt = xmlSchemaNewValidCtxt(schema);
  xmlSchemaSetValidStructuredErrors(vctxt, quiet, nullptr);
  *streamAgrees = doc == nullptr || (xmlSchemaValidateFile(vctxt, c.path.c_str()) == 0) == valid;
  xmlSchemaFreeValidCtxt(vctxt);
  xmlSchemaFree(schema);
  return valid;
}

TEST(SchemaConformance, InstanceTestsOfTheSunAndBoeingSets) {
  if (!std::filesystem::exists(kCorpus)) GTEST_SKIP() << "no schema test suite at " << kCorpus;
  xmlSetStructuredErrorFunc(nullptr, quiet);
  std::vector<SchemaCase> schemas, cases;
  for (const char *set : {"sunMeta", "boeingMeta"})
    for (const auto &entry : std::filesystem::directory_iterator(kCorpus + set))
      if (entry.path().extension() == ".testSet") collect(entry.path().string(), schemas, &cases);
  int passed = 0, validPassed = 0, validTotal = 0, streamAgrees = 0;
  std::string failures;
  for (const SchemaCase &c : cases) {
    firstError.clear();
    bool agrees = false;
    const bool ok = instanceValid(c, &agrees) == c.valid;
    streamAgrees += agrees;
    if (!agrees) failures += "  stream differs: " + c.path + "\n";
    passed += ok;
    validTotal += c.valid;
    validPassed += ok && c.valid;
    if (!ok)
      failures += "  " + c.set + "/" + c.name + (c.valid ? " (valid) " : " (invalid) ") + c.path + " " + firstError +
                  "\n";
  }
  xmlSetStructuredErrorFunc(nullptr, nullptr);
  printf("instance tests: %d of %zu as expected (valid instances %d of %d, invalid %d of %zu)\n", passed, cases.size(),
         validPassed, validTotal, passed - validPassed, cases.size() - validTotal);
  printf("stream validation agrees with the tree on %d of %zu\n", streamAgrees, cases.size());
  if (getenv("SCHEMA_CONFORMANCE_LIST") != nullptr) printf("%s", failures.c_str());
  EXPECT_GE(passed, kInstanceFloor);
  EXPECT_EQ(static_cast<size_t>(streamAgrees), cases.size());
}

}  // namespace

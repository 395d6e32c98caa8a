// The W3C XML Schema test sets (sun, boeing and ms): each schema test's first document must compile
// when the set calls it valid and be refused when it calls it invalid, and each instance test's
// document must validate, against its group's schema, as the set expects. The scores are printed.
// The cases we answer otherwise are listed, each with the rule behind our answer, in
// schema_conformance_open.txt; a set's test fails when a case fails that is not listed or a listed
// case passes, so the list stays true.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "quorle/errors.h"
#include "quorle/parser.h"
#include "quorle/schemas.h"
#include "quorle/tree.h"

namespace {

const std::string kCorpus = std::string(TEST_SHARED_DIR) + "/corpora/xsdtests/";
const std::string kOpenList = std::string(TEST_SOURCE_DIR) + "/tests/schema_conformance_open.txt";
const xmlChar *const kLink = BAD_CAST "http://www.w3.org/1999/xlink";
// This library follows XML Schema 1.0 where the versions disagree, and its character classes
// are those of Unicode 4.0.
const char *const kVersions[] = {"1.0", "Unicode_4.0.0"};

void quiet(void *, xmlErrorPtr) {}
std::string firstError;
void keepFirst(void *, xmlErrorPtr e) {
  if (firstError.empty() && e->level >= XML_ERR_ERROR && e->message != nullptr)
    firstError = std::to_string(e->domain) + ":" + std::to_string(e->code) + " " + e->message;
}

struct Case {
  std::string key;  // test set file / test group / test name
  std::string path;
  bool valid = false;
  std::vector<std::string> schema;  // the schema's documents: the test's, or for instance tests the group's
};

std::string prop(const xmlNode *n, const char *name, const xmlChar *ns = nullptr) {
  xmlChar *v = ns != nullptr ? xmlGetNsProp(n, BAD_CAST name, ns) : xmlGetProp(n, BAD_CAST name);
  std::string out = v != nullptr ? reinterpret_cast<char *>(v) : "";
  xmlFree(v);
  return out;
}

bool named(const xmlNode *n, const char *name) {
  return n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, BAD_CAST name);
}

// A version list names one we follow, or is absent.
bool ours(const std::string &versions) {
  if (versions.empty()) return true;
  std::istringstream words(versions);
  for (std::string word; words >> word;)
    for (const char *v : kVersions)
      if (word == v) return true;
  return false;
}

// The expected validity for the versions we follow; false when the test expects no verdict of them.
bool expectedValidity(const xmlNode *test, bool *valid) {
  bool found = false;
  for (const xmlNode *part = test->children; part != nullptr; part = part->next) {
    if (!named(part, "expected") || !ours(prop(part, "version"))) continue;
    // An indeterminate outcome is left to each processor.
    const std::string validity = prop(part, "validity");
    *valid = validity == "valid";
    found = validity == "valid" || validity == "invalid";
  }
  return found;
}

std::vector<std::string> hrefs(const xmlNode *test, const char *part, const std::string &base) {
  std::vector<std::string> out;
  for (const xmlNode *p = test->children; p != nullptr; p = p->next)
    if (named(p, part)) {
      const std::string h = prop(p, "href", kLink);
      if (!h.empty()) out.push_back(base + h);
    }
  return out;
}

void collect(const std::string &testSet, std::vector<Case> &schemas, std::vector<Case> &instances) {
  xmlDocPtr doc = xmlReadFile(testSet.c_str(), nullptr, XML_PARSE_NO_NETWORK);
  ASSERT_NE(doc, nullptr) << testSet;
  const std::string base = std::filesystem::path(testSet).parent_path().string() + "/";
  const std::string stem = std::filesystem::path(testSet).stem().string();
  for (xmlNodePtr group = xmlDocGetRootElement(doc)->children; group != nullptr; group = group->next) {
    if (!named(group, "testGroup") || !ours(prop(group, "version"))) continue;
    const std::string groupName = prop(group, "name");
    std::vector<std::string> schema;
    for (xmlNodePtr test = group->children; test != nullptr; test = test->next) {
      const bool isSchema = named(test, "schemaTest");
      if (!isSchema && !named(test, "instanceTest")) continue;
      const std::vector<std::string> documents = hrefs(test, isSchema ? "schemaDocument" : "instanceDocument", base);
      if (documents.empty()) continue;
      Case c{stem + "/" + groupName + "/" + prop(test, "name"), documents[0], false, {}};
      if (isSchema) c.schema = documents;
      if (isSchema && schema.empty()) schema = documents;
      if (!ours(prop(test, "version")) || !expectedValidity(test, &c.valid)) continue;
      if (isSchema) {
        schemas.push_back(c);
      } else if (!schema.empty()) {
        c.schema = schema;
        instances.push_back(c);
      }
    }
  }
  xmlFreeDoc(doc);
}

std::string targetNamespace(const std::string &path) {
  xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NO_NETWORK);
  std::string out = doc != nullptr && xmlDocGetRootElement(doc) != nullptr
                        ? prop(xmlDocGetRootElement(doc), "targetNamespace")
                        : "";
  xmlFreeDoc(doc);
  return out;
}

// A schema of several documents is compiled through a document that brings in each of them.
std::string assembly(const std::vector<std::string> &documents) {
  std::string out = "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>";
  for (const std::string &path : documents) {
    const std::string absolute = std::filesystem::absolute(path).lexically_normal().string();
    const std::string ns = targetNamespace(path);
    out += ns.empty() ? "<xs:include schemaLocation='" + absolute + "'/>"
                      : "<xs:import namespace='" + ns + "' schemaLocation='" + absolute + "'/>";
  }
  return out + "</xs:schema>";
}

xmlSchemaPtr compile(const std::vector<std::string> &documents) {
  const std::string text = documents.size() > 1 ? assembly(documents) : "";
  xmlSchemaParserCtxtPtr ctxt = documents.size() > 1 ? xmlSchemaNewMemParserCtxt(text.data(), int(text.size()))
                                                     : xmlSchemaNewParserCtxt(documents[0].c_str());
  firstError.clear();
  xmlSchemaSetParserStructuredErrors(ctxt, keepFirst, nullptr);
  xmlSchemaPtr schema = xmlSchemaParse(ctxt);
  xmlSchemaFreeParserCtxt(ctxt);
  return schema;
}

// Validity of an instance against its compiled schema; a schema that does not compile or an
// instance that does not parse counts as invalid. The stream driver must reach the tree
// driver's verdict, entities aside.
bool instanceValid(xmlSchemaPtr schema, const Case &c, bool *streamAgrees) {
  *streamAgrees = true;
  if (schema == nullptr) return false;
  bool valid = false;
  xmlDocPtr doc = xmlReadFile(c.path.c_str(), nullptr, XML_PARSE_NO_NETWORK | XML_PARSE_SUBST_ENTITIES);
  if (doc == nullptr) return false;
  xmlSchemaValidCtxtPtr vctxt = xmlSchemaNewValidCtxt(schema);
  firstError.clear();
  xmlSchemaSetValidStructuredErrors(vctxt, keepFirst, nullptr);
  valid = xmlSchemaValidateDoc(vctxt, doc) == 0;
  xmlSchemaFreeValidCtxt(vctxt);
  xmlFreeDoc(doc);
  vctxt = xmlSchemaNewValidCtxt(schema);
  xmlSchemaSetValidStructuredErrors(vctxt, quiet, nullptr);
  *streamAgrees = (xmlSchemaValidateFile(vctxt, c.path.c_str()) == 0) == valid;
  xmlSchemaFreeValidCtxt(vctxt);
  return valid;
}

// The listed cases of one set: key -> the rule behind our answer, or "open".
std::map<std::string, std::string> listed(const std::string &set) {
  std::map<std::string, std::string> out;
  std::ifstream in(kOpenList);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string lineSet, key, rule;
    words >> lineSet >> key;
    std::getline(words >> std::ws, rule);
    if (lineSet == set) out[key] = rule;
  }
  return out;
}

struct Score {
  int passed = 0, total = 0;
  void add(bool ok) { passed += ok, total += 1; }
};

void runSet(const std::string &set, const char *folder, const char *extension) {
  if (!std::filesystem::exists(kCorpus + folder)) GTEST_SKIP() << "no schema test suite at " << kCorpus;
  xmlSetStructuredErrorFunc(nullptr, quiet);
  std::vector<Case> schemas, instances;
  std::set<std::filesystem::path> files;
  for (const auto &entry : std::filesystem::directory_iterator(kCorpus + folder))
    if (entry.path().extension() == extension) files.insert(entry.path());
  for (const auto &file : files) collect(file.string(), schemas, instances);

  const std::map<std::string, std::string> open = listed(set);
  std::set<std::string> failed, seen;
  const bool print = getenv("SCHEMA_CONFORMANCE_LIST") != nullptr;
  auto note = [&](const Case &c, bool ok, const char *kind) {
    EXPECT_TRUE(seen.insert(c.key).second) << set << " " << c.key << " is not the only case of its name";
    if (ok) return;
    failed.insert(c.key);
    if (print)
      printf("%s %s %s %s (%s) %s\n", set.c_str(), c.key.c_str(), kind, c.valid ? "valid" : "invalid", c.path.c_str(),
             firstError.c_str());
  };

  xmlSetStructuredErrorFunc(nullptr, keepFirst);
  Score schemaScore, instanceScore;
  for (const Case &c : schemas) {
    xmlSchemaPtr schema = compile(c.schema);
    const bool ok = (schema != nullptr) == c.valid;
    xmlSchemaFree(schema);
    schemaScore.add(ok);
    note(c, ok, "schema");
  }
  std::map<std::vector<std::string>, xmlSchemaPtr> compiled;
  for (const Case &c : instances) {
    auto it = compiled.find(c.schema);
    if (it == compiled.end()) it = compiled.emplace(c.schema, compile(c.schema)).first;
    bool agrees = false;
    const bool ok = instanceValid(it->second, c, &agrees) == c.valid;
    EXPECT_TRUE(agrees) << "stream validation differs: " << set << " " << c.key;
    instanceScore.add(ok);
    note(c, ok, "instance");
  }
  for (auto &[path, schema] : compiled) xmlSchemaFree(schema);
  xmlSetStructuredErrorFunc(nullptr, nullptr);

  const int passed = schemaScore.passed + instanceScore.passed, total = schemaScore.total + instanceScore.total;
  printf("%s: %d of %d as expected (%.2f%%): schema tests %d of %d, instance tests %d of %d\n", set.c_str(), passed,
         total, 100.0 * passed / total, schemaScore.passed, schemaScore.total, instanceScore.passed,
         instanceScore.total);
  for (const std::string &key : failed) EXPECT_TRUE(open.count(key)) << set << " " << key << " fails and is not listed";
  for (const auto &[key, rule] : open) {
    EXPECT_TRUE(seen.count(key)) << set << " " << key << " is listed but not in the set";
    EXPECT_TRUE(!seen.count(key) || failed.count(key)) << set << " " << key << " is listed (" << rule << ") but passes";
  }
}

TEST(SchemaConformance, SunSet) { runSet("sun", "sunMeta", ".testSet"); }
TEST(SchemaConformance, BoeingSet) { runSet("boeing", "boeingMeta", ".testSet"); }
TEST(SchemaConformance, MsSet) { runSet("ms", "msMeta", ".xml"); }

}  // namespace

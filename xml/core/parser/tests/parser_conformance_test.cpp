// The cases of the conformance suite that need no DTD support: not-well-formed ones are refused and
// the others accepted. Cases whose file has a document type declaration are the DTD tests' to check.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "recorder.h"

namespace {

const std::string CORPUS = std::string(TEST_SHARED_DIR) + "/corpora/xmlconf/";

struct TestCase {
  std::string type, entities, uri;
};

// Each attribute takes five consecutive pointers in the SAX2 array: local name, prefix, namespace
// URI, value start and value end. The value has no terminator, so its length is a[4] - a[3]. A
// missing attribute gives the same empty string as an empty value.
std::string attr(const xmlChar **attrs, int n, const char *name) {
  for (int i = 0; i < n; i++) {
    const xmlChar **a = attrs + 5 * i;
    if (xmlStrEqual(a[0], reinterpret_cast<const xmlChar *>(name)))
      return std::string(reinterpret_cast<const char *>(a[3]), static_cast<size_t>(a[4] - a[3]));
  }
  return "";
}

void collect(void *ctx, const xmlChar *local, const xmlChar *, const xmlChar *, int, const xmlChar **, int n, int,
             const xmlChar **attrs) {
  if (!xmlStrEqual(local, reinterpret_cast<const xmlChar *>("TEST"))) return;
  static_cast<std::vector<TestCase> *>(ctx)->push_back(
      {attr(attrs, n, "TYPE"), attr(attrs, n, "ENTITIES"), attr(attrs, n, "URI")});
}

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Read with our own parser: the catalogs are XML documents themselves.
std::vector<TestCase> catalog(const std::string &path) {
  std::vector<TestCase> cases;
  std::string text = read_file(path);
  xmlSAXHandler h{};
  // Without this magic number the parser would treat the handler as a SAX1 one and not call
  // startElementNs.
  h.initialized = XML_SAX2_MAGIC;
  h.startElementNs = collect;
  EXPECT_EQ(xmlSAXUserParseMemory(&h, &cases, text.data(), static_cast<int>(text.size())), 0) << path;
  return cases;
}

TEST(Conformance, StandaloneCasesWithoutDoctype) {
  if (!std::filesystem::exists(CORPUS)) GTEST_SKIP() << "no conformance suite at " << CORPUS;
  int checked = 0, skipped = 0;
  std::vector<std::string> wrong;
  for (const char *dir : {"xmltest/", "oasis/"}) {
    std::string base = CORPUS + dir;
    for (const TestCase &c : catalog(base + (std::string(dir) == "xmltest/" ? "xmltest.xml" : "oasis.xml"))) {
      // A case with no ENTITIES attribute counts as needing none. Cases of type "error" are left
      // out because they prescribe neither acceptance nor refusal.
      if (c.type == "error" || (!c.entities.empty() && c.entities != "none")) continue;
      std::string text = read_file(base + c.uri);
      if (text.find("<!DOCTYPE") != std::string::npos) {
        skipped++;
        continue;
      }
      parser_test::Recorder r;
      // An empty text counts as refused without being parsed.
      bool accepted = !text.empty() && parser_test::pull(text, r) == 0;
      // Only "not-wf" cases must be refused. An "invalid" one breaks validity rules alone, so this
      // non-validating parse must accept it.
      if (accepted != (c.type != "not-wf")) wrong.push_back(c.uri);
      checked++;
    }
  }
  std::string list;
  for (const std::string &w : wrong) list += " " + w;
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << checked << " wrong:" << list;
  // Guards against a pass in which the catalogs yielded few or no cases.
  EXPECT_GT(checked, 100);
  RecordProperty("skipped_with_doctype", skipped);
}

}  // namespace

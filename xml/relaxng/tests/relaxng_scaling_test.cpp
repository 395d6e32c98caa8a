// RELAX NG validation grows with its input: generated grammars and instances at sizes doubling, and
// DocBook articles carrying more and more of DocBook's optional common attributes, validate with
// memory and allocations that grow no faster than the input, counted through the XML allocator;
// attributes found by name and interleaves ended early keep the verdicts the patterns call for.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "quorle/memory.h"
#include "quorle/parser.h"
#include "quorle/relaxng.h"
#include "quorle/tree.h"

namespace {

// Every block of the XML allocator is counted, with the bytes live and their peak.
struct Counts {
  uint64_t calls = 0;
  int64_t live = 0;
  int64_t peak = 0;
};
Counts g_counts;

void note(void *p) {
  if (p == nullptr) return;
  g_counts.calls++;
  g_counts.live += static_cast<int64_t>(malloc_usable_size(p));
  if (g_counts.live > g_counts.peak) g_counts.peak = g_counts.live;
}
void *countingMalloc(size_t n) {
  void *p = malloc(n);
  note(p);
  return p;
}
void *countingRealloc(void *p, size_t n) {
  int64_t before = p != nullptr ? static_cast<int64_t>(malloc_usable_size(p)) : 0;
  void *q = realloc(p, n);
  if (q != nullptr) {
    g_counts.live -= before;
    note(q);
  }
  return q;
}
void countingFree(void *p) {
  if (p != nullptr) g_counts.live -= static_cast<int64_t>(malloc_usable_size(p));
  free(p);
}
char *countingStrdup(const char *s) {
  char *p = strdup(s);
  note(p);
  return p;
}

// Installed before the library allocates anything.
const bool g_installed = [] {
  xmlGcMemSetup(countingFree, countingMalloc, countingMalloc, countingRealloc, countingStrdup);
  return true;
}();

void ignore(void *, xmlErrorPtr) {}

struct Work {
  uint64_t calls;
  int64_t peak;  // bytes above what was live when validation began
};

xmlRelaxNGPtr load(const std::string &grammar) {
  xmlRelaxNGParserCtxtPtr ctxt = xmlRelaxNGNewMemParserCtxt(grammar.data(), static_cast<int>(grammar.size()));
  xmlRelaxNGSetParserStructuredErrors(ctxt, ignore, nullptr);
  xmlRelaxNGPtr schema = xmlRelaxNGParse(ctxt);
  xmlRelaxNGFreeParserCtxt(ctxt);
  return schema;
}

xmlRelaxNGPtr loadFile(const std::string &path) {
  xmlRelaxNGParserCtxtPtr ctxt = xmlRelaxNGNewParserCtxt(path.c_str());
  xmlRelaxNGSetParserStructuredErrors(ctxt, ignore, nullptr);
  xmlRelaxNGPtr schema = xmlRelaxNGParse(ctxt);
  xmlRelaxNGFreeParserCtxt(ctxt);
  return schema;
}

// Validates the instance on a fresh context; the verdict goes to `verdict`.
Work validate(xmlRelaxNGPtr schema, const std::string &instance, int *verdict) {
  xmlDocPtr doc = xmlReadMemory(instance.data(), static_cast<int>(instance.size()), nullptr, nullptr, 0);
  EXPECT_NE(doc, nullptr);
  if (doc == nullptr) return {0, 0};
  const Counts start = g_counts;
  g_counts.peak = g_counts.live;
  xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
  xmlRelaxNGSetValidStructuredErrors(v, ignore, nullptr);
  *verdict = xmlRelaxNGValidateDoc(v, doc);
  xmlRelaxNGFreeValidCtxt(v);
  Work work{g_counts.calls - start.calls, g_counts.peak - start.live};
  xmlFreeDoc(doc);
  return work;
}

// A generated case at a size: its grammar and a valid instance.
struct Scaled {
  const char *name;
  std::string (*grammar)(int n);
  std::string (*instance)(int n);
  int base;  // the smallest size; the others double it three times
};

const std::string kNs = "xmlns='http://relaxng.org/ns/structure/1.0'";

std::string attributeNames(int n) {
  std::string text;
  for (int i = 0; i < n; i++) text += " a" + std::to_string(i) + "='v'";
  return text;
}

const Scaled kScaled[] = {
    {"optional attributes all present",
     [](int n) {
       std::string g = "<element name='e' " + kNs + ">";
       for (int i = 0; i < n; i++) g += "<optional><attribute name='a" + std::to_string(i) + "'/></optional>";
       return g + "<empty/></element>";
     },
     [](int n) { return "<e" + attributeNames(n) + "/>"; }, 3},
    {"an interleave of optional attributes all present",
     [](int n) {
       std::string g = "<element name='e' " + kNs + "><interleave>";
       for (int i = 0; i < n; i++) g += "<optional><attribute name='a" + std::to_string(i) + "'/></optional>";
       return g + "</interleave></element>";
     },
     [](int n) { return "<e" + attributeNames(n) + "/>"; }, 3},
    {"any attribute repeated",
     [](int) {
       return "<element name='e' " + kNs + "><zeroOrMore><attribute><anyName/></attribute></zeroOrMore></element>";
     },
     [](int n) { return "<e" + attributeNames(n) + "/>"; }, 250},
    {"a choice of names repeated",
     [](int n) {
       std::string g = "<element name='e' " + kNs + "><oneOrMore><attribute><choice>";
       for (int i = 0; i < n; i++) g += "<name>a" + std::to_string(i) + "</name>";
       return g + "</choice></attribute></oneOrMore></element>";
     },
     [](int n) { return "<e" + attributeNames(n) + "/>"; }, 250},
    {"repetitions in a row over ten children each",
     [](int n) {
       std::string g = "<element name='e' " + kNs + ">";
       for (int i = 0; i < n; i++) g += "<zeroOrMore><element name='a'><empty/></element></zeroOrMore>";
       return g + "</element>";
     },
     [](int n) {
       std::string text = "<e>";
       for (int i = 0; i < 10 * n; i++) text += "<a/>";
       return text + "</e>";
     },
     5},
};

// Each doubling of the input at most doubles the work, within a margin for what every run costs.
void expectLinear(const char *name, const std::vector<int> &sizes, const std::vector<Work> &work) {
  for (size_t i = 1; i < work.size(); i++) {
    const double grown = static_cast<double>(sizes[i]) / sizes[0];
    EXPECT_LE(static_cast<double>(work[i].calls), grown * 1.5 * static_cast<double>(work[0].calls) + 64)
        << name << ": allocations at size " << sizes[i] << " against " << sizes[0];
    EXPECT_LE(static_cast<double>(work[i].peak), grown * 1.5 * static_cast<double>(work[0].peak) + 4096)
        << name << ": peak bytes at size " << sizes[i] << " against " << sizes[0];
  }
}

TEST(RelaxNGScaling, GeneratedInputsValidateInLinearWork) {
  for (const Scaled &c : kScaled) {
    std::vector<int> sizes;
    std::vector<Work> work;
    for (int n = c.base; n <= 8 * c.base; n *= 2) {
      xmlRelaxNGPtr schema = load(c.grammar(n));
      ASSERT_NE(schema, nullptr) << c.name << " at " << n;
      int verdict = -1;
      sizes.push_back(n);
      work.push_back(validate(schema, c.instance(n), &verdict));
      EXPECT_EQ(verdict, 0) << c.name << " at " << n;
      xmlRelaxNGFree(schema);
    }
    expectLinear(c.name, sizes, work);
  }
}

struct Verdict {
  int result;
  std::vector<std::string> messages;
};

void collect(void *data, xmlErrorPtr e) { static_cast<Verdict *>(data)->messages.emplace_back(e->message); }

Verdict judge(xmlRelaxNGPtr schema, const std::string &instance) {
  xmlDocPtr doc = xmlReadMemory(instance.data(), static_cast<int>(instance.size()), nullptr, nullptr, 0);
  EXPECT_NE(doc, nullptr) << instance;
  Verdict verdict{-1, {}};
  if (doc == nullptr) return verdict;
  xmlRelaxNGValidCtxtPtr v = xmlRelaxNGNewValidCtxt(schema);
  xmlRelaxNGSetValidStructuredErrors(v, collect, &verdict);
  verdict.result = xmlRelaxNGValidateDoc(v, doc);
  xmlRelaxNGFreeValidCtxt(v);
  xmlFreeDoc(doc);
  return verdict;
}

// Elements with many attributes have them found by name: the verdicts and first messages are those
// the patterns call for, namespaces told apart.
TEST(RelaxNGScaling, ManyAttributesAreJudgedByName) {
  std::string grammar = "<element name='e' " + kNs + " xmlns:p='urn:p'><attribute name='p:q'/>";
  for (int i = 0; i < 20; i++) grammar += "<optional><attribute name='a" + std::to_string(i) + "'/></optional>";
  grammar += "<zeroOrMore><attribute><nsName ns='urn:r'/></attribute></zeroOrMore><empty/></element>";
  xmlRelaxNGPtr schema = load(grammar);
  ASSERT_NE(schema, nullptr);
  const std::string ns = " xmlns:p='urn:p' xmlns:r='urn:r' xmlns:s='urn:s' p:q='1'";
  struct Row {
    std::string attributes;
    std::string message;  // none: valid
  };
  const Row rows[] = {
      {attributeNames(20), ""},
      {attributeNames(10), ""},
      {attributeNames(20) + " r:x='1' r:y='2'", ""},
      {attributeNames(20) + " z='1'", "Invalid attribute z for element e\n"},
      {attributeNames(20) + " s:a0='1'", "Invalid attribute a0 for element e\n"},
  };
  for (const Row &row : rows) {
    Verdict verdict = judge(schema, "<e" + ns + row.attributes + "/>");
    EXPECT_EQ(verdict.result, row.message.empty() ? 0 : 1) << row.attributes;
    if (!row.message.empty()) {
      ASSERT_FALSE(verdict.messages.empty()) << row.attributes;
      EXPECT_EQ(verdict.messages[0], row.message) << row.attributes;
    }
  }
  // The required attribute missing among many.
  Verdict missing = judge(schema, "<e xmlns:p='urn:p'" + attributeNames(20) + "/>");
  EXPECT_EQ(missing.result, 1);
  xmlRelaxNGFree(schema);
}

// An interleave of element members may end after any of its children, where what follows takes
// the rest.
TEST(RelaxNGScaling, InterleavesEndWhereTheRestBegins) {
  const std::string a = "<element name='a'><empty/></element>";
  const std::string b = "<element name='b'><empty/></element>";
  const std::string c = "<element name='c'><empty/></element>";
  struct Row {
    std::string content;
    std::string children;
    int verdict;
  };
  const Row rows[] = {
      {"<interleave><zeroOrMore>" + a + "</zeroOrMore><zeroOrMore>" + b + "</zeroOrMore></interleave>" + a,
       "<a/><b/><a/>", 0},
      {"<interleave><zeroOrMore>" + a + "</zeroOrMore><zeroOrMore>" + b + "</zeroOrMore></interleave>" + a, "<b/><b/>",
       1},
      {"<interleave><zeroOrMore>" + a + "</zeroOrMore><zeroOrMore>" + b + "</zeroOrMore></interleave>" + c,
       "<b/><a/><b/><c/>", 0},
      {"<interleave><oneOrMore>" + a + "</oneOrMore>" + b + "</interleave>", "<a/><b/><a/>", 0},
      {"<interleave><oneOrMore>" + a + "</oneOrMore>" + b + "</interleave>", "<a/><a/>", 1},
      {"<interleave><oneOrMore>" + a + "</oneOrMore>" + b + "</interleave>", "<a/><b/><b/>", 1},
      {"<interleave><oneOrMore>" + a + "</oneOrMore>" + b + "</interleave><oneOrMore>" + b + "</oneOrMore>",
       "<a/><b/><b/>", 0},
  };
  for (const Row &row : rows) {
    xmlRelaxNGPtr schema = load("<element name='e' " + kNs + ">" + row.content + "</element>");
    ASSERT_NE(schema, nullptr) << row.content;
    EXPECT_EQ(judge(schema, "<e>" + row.children + "</e>").result, row.verdict) << row.content << row.children;
    xmlRelaxNGFree(schema);
  }
}

const std::string kDocBookDir = std::string(TEST_DATA_DIR) + "/docbook5-xml/usr/share/xml/docbook/schema/rng/5.0/";

// Optional attributes every DocBook element takes, with text values.
const char *const kCommonAttributes[] = {"version",   "xml:lang",    "xml:base", "remap",    "xreflabel", "arch",
                                         "condition", "conformance", "os",       "revision", "security",  "userlevel",
                                         "vendor",    "wordsize",    "audience", "role"};

// An article of 20 paragraphs, each with an ID and `n` of the common attributes.
std::string docbookArticle(int n) {
  std::string text = "<article xmlns='http://docbook.org/ns/docbook' version='5.0'><title>T</title>";
  for (int p = 0; p < 20; p++) {
    text += "<para xml:id='p" + std::to_string(p) + "'";
    for (int i = 0; i < n; i++) text += std::string(" ") + kCommonAttributes[i] + "='x'";
    text += ">Text.</para>";
  }
  return text + "</article>";
}

TEST(RelaxNGScaling, DocBookCommonAttributesCostLinearWork) {
  if (!std::filesystem::exists(kDocBookDir + "docbook.rng")) GTEST_SKIP() << "docbook5-xml is not unpacked";
  xmlRelaxNGPtr schema = loadFile(kDocBookDir + "docbook.rng");
  ASSERT_NE(schema, nullptr);
  std::vector<int> sizes;
  std::vector<Work> work;
  for (int n = 2; n <= 16; n *= 2) {
    int verdict = -1;
    sizes.push_back(n);
    work.push_back(validate(schema, docbookArticle(n), &verdict));
    EXPECT_EQ(verdict, 0) << n << " attributes";
  }
  expectLinear("DocBook common attributes", sizes, work);
  xmlRelaxNGFree(schema);
}

}  // namespace
